#pragma once
// Deterministic mutations of a good file, for the tests that feed a reader damaged copies of what its writer
// makes: bytes changed, a word replaced by an extreme value, the file cut short, a run of its own bytes
// repeated, noise inserted or appended. The same seed gives the same series of files on every machine.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport
{

class CByteMutator
{
public:
    explicit CByteMutator(uint32_t nSeed) : m_nState(nSeed ? nSeed : 1u) {}

    // The next number of the series (xorshift).
    uint32_t Next()
    {
        m_nState ^= m_nState << 13;
        m_nState ^= m_nState >> 17;
        m_nState ^= m_nState << 5;
        return m_nState;
    }

    // The kind of damage case nCase gets (cycling through all of them) and its name for a failure message.
    static constexpr int kKinds = 6;
    static const char* KindName(int nCase)
    {
        static const char* const s_apNames[kKinds] = {"bytes changed", "extreme word", "cut short",
                                                      "run repeated",  "noise inserted", "bits flipped"};
        return s_apNames[nCase % kKinds];
    }

    // A damaged copy of the good bytes for case nCase (never the good file itself unless it is empty).
    template <typename Bytes>
    Bytes Mutate(const Bytes& good, int nCase)
    {
        Bytes bytes = good;
        if (bytes.empty())
            return bytes;
        switch (nCase % kKinds)
        {
        case 0: // a few bytes changed to anything
            for (uint32_t k = 1 + Next() % 4; k > 0; --k)
                bytes[Next() % bytes.size()] = static_cast<typename Bytes::value_type>(Next());
            break;
        case 1: // a 32-bit word replaced by an extreme value
        {
            static const uint32_t s_anExtremes[] = {0u,          0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u,
                                                    0x7F800000u, 0x7FC00000u, 0xFF800000u, 0x7F7FFFFFu};
            if (bytes.size() < 4)
            {
                bytes[0] = static_cast<typename Bytes::value_type>(Next());
                break;
            }
            const size_t at = Next() % (bytes.size() - 3);
            const uint32_t v = s_anExtremes[Next() % std::size(s_anExtremes)];
            std::memcpy(&bytes[at], &v, 4);
            break;
        }
        case 2: // cut short
            bytes.resize(Next() % bytes.size());
            break;
        case 3: // a run of its own bytes repeated in place
        {
            const size_t at = Next() % bytes.size();
            const size_t n = 1 + Next() % std::min<size_t>(64, bytes.size() - at);
            const Bytes run(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
            break;
        }
        case 4: // noise inserted somewhere (the end included)
        {
            const size_t at = Next() % (bytes.size() + 1);
            Bytes noise(size_t(1 + Next() % 32), typename Bytes::value_type());
            for (auto& b : noise)
                b = static_cast<typename Bytes::value_type>(Next());
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), noise.begin(), noise.end());
            break;
        }
        default: // single bits flipped
            for (uint32_t k = 1 + Next() % 3; k > 0; --k)
            {
                const size_t at = Next() % bytes.size();
                bytes[at] = static_cast<typename Bytes::value_type>(bytes[at] ^ (1u << (Next() % 8)));
            }
            break;
        }
        return bytes;
    }

    // For text files: every seventh case replaces a number of the text (a run of digits, with its sign and
    // fraction) by an extreme one ("nan", "inf", "1e39", "-2147483649", "0", ...); the others are Mutate's.
    static constexpr int kTextKinds = kKinds + 1;
    static const char* TextKindName(int nCase)
    {
        return nCase % kTextKinds == kKinds ? "number replaced" : KindName(nCase % kTextKinds);
    }
    std::string MutateText(const std::string& good, int nCase)
    {
        if (nCase % kTextKinds != kKinds)
            return Mutate(good, nCase % kTextKinds);
        std::vector<size_t> starts;
        for (size_t i = 0; i < good.size(); ++i)
            if (good[i] >= '0' && good[i] <= '9' && (i == 0 || !(good[i - 1] >= '0' && good[i - 1] <= '9')))
                starts.push_back(i);
        if (starts.empty())
            return Mutate(good, 0);
        size_t at = starts[Next() % starts.size()];
        if (at > 0 && (good[at - 1] == '-' || good[at - 1] == '+'))
            --at;
        size_t end = at + 1;
        while (end < good.size() && ((good[end] >= '0' && good[end] <= '9') || good[end] == '.'))
            ++end;
        static const char* const s_apNumbers[] = {"nan",         "inf",        "-inf",       "1e39",
                                                  "-1e39",       "3.4e38",     "1e-39",      "0",
                                                  "-1",          "2147483647", "-2147483648", "2147483649",
                                                  "99999999999", "-0",         "1e308",      "0x7FFFFFFF"};
        return good.substr(0, at) + s_apNumbers[Next() % std::size(s_apNumbers)] + good.substr(end);
    }

private:
    uint32_t m_nState;
};

} // namespace testsupport
