// The VCDIFF codec: round trips, interoperation with the xdelta3 command both ways, and the decoder's
// refusal of malformed, unsupported or oversized deltas.
#include "online/http/Vcdiff.h"
#include "platform/process/ProcessPC.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;
// The interoperation test looks for the command at this fixed path and skips itself when nothing
// is there, so an xdelta3 installed elsewhere is not used.
constexpr const char* kXdelta = "/usr/bin/xdelta3";

// A camp-like XML text: repeated elements with varying values.
Bytes CampText(uint32_t nSeed, size_t nBytes)
{
    // A seeded mt19937 repeats its sequence, so equal arguments give equal text; the tests rely on
    // this when they call CampText(4, 40000) twice and compare.
    std::mt19937 random(nSeed);
    std::string text = "<?xml version=\"1.0\"?>\n<camp level=\"3\">\n";
    while (text.size() < nBytes)
        text += "  <building kind=\"" + std::to_string(random() % 40) + "\" x=\"" + std::to_string(random() % 5000) +
                "\" y=\"" + std::to_string(random() % 5000) + "\" health=\"" + std::to_string(random() % 100) +
                "\"/>\n";
    // The loop stops after a whole element, at or past nBytes, so the cut usually falls inside the
    // last one and no closing camp tag exists. The codec sees plain bytes, so only the exact size
    // matters.
    text.resize(nBytes);
    return Bytes(text.begin(), text.end());
}

// An edited copy: some lines changed, some inserted, some removed.
Bytes Edit(const Bytes& source, uint32_t nSeed)
{
    std::mt19937 random(nSeed);
    Bytes out;
    for (size_t i = 0; i < source.size();)
    {
        // Chunks are 200 to 599 bytes long, the last one clipped to what is left. The loop
        // condition keeps n at 1 or more, so the walk ends.
        const size_t n = std::min<size_t>(source.size() - i, 200 + random() % 400);
        // On average one chunk in six is dropped, one becomes n random letters in place of the
        // source text, and four are copied unchanged.
        switch (random() % 6)
        {
        case 0: break; // removed
        case 1:
            for (size_t k = 0; k < n; ++k)
                out.push_back(static_cast<uint8_t>('a' + random() % 26));
            break;
        default: out.insert(out.end(), source.begin() + static_cast<long>(i), source.begin() + static_cast<long>(i + n));
        }
        i += n;
    }
    return out;
}

Bytes Encode(const Bytes& dictionary, const Bytes& target)
{
    // The buffer is a fixed 102400 bytes and must hold the whole delta; the largest target used
    // here is 90000 bytes. The encoder reports the used size in nLength, to which the vector is
    // then cut.
    Bytes out(102400);
    SVcdiffOutput output{out.data(), out.size(), 0};
    EXPECT_TRUE(VcdiffEncode({dictionary.data(), dictionary.size()}, {target.data(), target.size()}, output));
    out.resize(output.nLength);
    return out;
}

// Returns the decoder's verdict and leaves in out as many bytes as it reported, also after a
// refusal. nCapacity lets a test offer a buffer that is too small.
bool Decode(const Bytes& dictionary, const Bytes& delta, Bytes& out, size_t nCapacity = 102400)
{
    out.assign(nCapacity, 0);
    SVcdiffOutput output{out.data(), out.size(), 0};
    const bool ok = VcdiffDecode({dictionary.data(), dictionary.size()}, {delta.data(), delta.size()}, output);
    EXPECT_LE(output.nLength, nCapacity);
    out.resize(output.nLength);
    return ok;
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    // Binary mode keeps newline bytes unchanged on every platform. The temporary stream closes at
    // the end of this statement, so the file is complete before xdelta3 opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Vcdiff, RoundTripsAndShrinksEditedCamps)
{
    const Bytes reference = CampText(1, 60000);
    // In order: a target equal to the dictionary, an edited one, a text from another seed that is
    // longer than the dictionary, an empty one, and a run of a single byte.
    const Bytes cases[] = {reference, Edit(reference, 2), CampText(3, 90000), Bytes(), Bytes(5000, 'z')};
    for (const Bytes& target : cases)
    {
        const Bytes delta = Encode(reference, target);
        Bytes decoded;
        ASSERT_TRUE(Decode(reference, delta, decoded));
        EXPECT_EQ(decoded, target);
    }
    // The limit is 60000 / 4 = 15000 bytes. About a sixth of the text, some 10000 bytes, becomes
    // random letters that the dictionary cannot supply; the rest should cost little more than copy
    // instructions.
    EXPECT_LT(Encode(reference, Edit(reference, 2)).size(), reference.size() / 4) << "an edit costs little";
    // Without a dictionary the target matches against itself.
    const Bytes self = Encode(Bytes(), CampText(4, 40000));
    Bytes decoded;
    ASSERT_TRUE(Decode(Bytes(), self, decoded));
    EXPECT_EQ(decoded, CampText(4, 40000));
}

TEST(Vcdiff, InteroperatesWithXdelta3BothWays)
{
    if (!std::filesystem::exists(kXdelta))
        GTEST_SKIP() << "xdelta3 is not installed";
    testsupport::CTempRunFolder folder;
    const Bytes oldText = CampText(10, 80000);
    const Bytes newText = Edit(oldText, 11);
    WriteFile(folder.File("old"), oldText);
    WriteFile(folder.File("new"), newText);

    // Ours, decoded by xdelta3.
    WriteFile(folder.File("ours.vcdiff"), Encode(oldText, newText));
    // These named strings own the characters that the argument arrays point to, so they must
    // outlive the program runs.
    const std::string oldPath = folder.File("old"), oursPath = folder.File("ours.vcdiff"), outPath = folder.File("out");
    const char* decodeArgs[] = {"-d", "-f", "-s", oldPath.c_str(), oursPath.c_str(), outPath.c_str()};
    ASSERT_EQ(RunProgramAndWait(kXdelta, decodeArgs, 6), 0);
    EXPECT_EQ(ReadFile(outPath), newText);

    // xdelta3's, with and without the window checksum, decoded by ours.
    const std::string newPath = folder.File("new"), theirsPath = folder.File("theirs.vcdiff");
    for (bool bChecksum : {false, true})
    {
        // "-S none" turns secondary compression off, which the decoder refuses, and "-A" leaves
        // out the application header. "-n" drops the checksum.
        std::vector<const char*> args = {"-e", "-f", "-S", "none", "-A"};
        if (!bChecksum)
            args.push_back("-n");
        for (const char* p : {"-s", oldPath.c_str(), newPath.c_str(), theirsPath.c_str()})
            args.push_back(p);
        ASSERT_EQ(RunProgramAndWait(kXdelta, args.data(), static_cast<int>(args.size())), 0);
        Bytes decoded;
        ASSERT_TRUE(Decode(oldText, ReadFile(theirsPath), decoded)) << "checksum " << bChecksum;
        EXPECT_EQ(decoded, newText);
        if (bChecksum)
        {
            // A changed byte of the window's data no longer matches the checksum.
            Bytes broken = ReadFile(theirsPath);
            broken[broken.size() - 40] ^= 0x01;
            EXPECT_FALSE(Decode(oldText, broken, decoded));
        }
    }
}

TEST(Vcdiff, MalformedAndUnsupportedDeltasAreRefused)
{
    const Bytes reference = CampText(20, 20000);
    const Bytes target = Edit(reference, 21);
    const Bytes good = Encode(reference, target);
    Bytes out;
    struct SCase
    {
        const char* pName;
        Bytes delta;
    };
    std::vector<SCase> cases;
    // Half the delta keeps the header intact but ends before the lengths it announces are
    // satisfied.
    cases.push_back({"truncated", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2))});
    Bytes magic = good;
    magic[1] = 0;
    cases.push_back({"bad magic", magic});
    Bytes secondary = good;
    secondary[4] = 0x01;
    cases.push_back({"secondary compression", secondary});
    Bytes table = good;
    table[4] = 0x02;
    cases.push_back({"custom code table", table});
    // Header, window indicator, source length and position; then the delta length, target length and
    // the Delta_Indicator.
    Bytes indicator = good;
    // Offset 6 follows three magic bytes, the version, the header indicator and the window
    // indicator. Lengths are base-128 numbers whose bytes, except the last, have the high bit set,
    // so 20000 is 0x81 0x9C 0x20. Each loop stops on the last byte of a number, which the next
    // step then skips.
    size_t at = 6;
    while (indicator[at] & 0x80) // source length
        ++at;
    at += 2; // position 0
    while (indicator[at] & 0x80) // delta length
        ++at;
    ++at;
    while (indicator[at] & 0x80) // target length
        ++at;
    ++at;
    indicator[at] = 0x01;
    cases.push_back({"Delta_Indicator bits", indicator});
    Bytes window = good;
    window[5] = 0x03;
    cases.push_back({"source and target", window});
    // The source length 0x82 0x80 0x80 0x00 is 2 * 128^3 = 4194304, far more than the 20000-byte
    // reference.
    const Bytes sourcePastReference = {0xD6, 0xC3, 0xC4, 0x00, 0x00, 0x01, 0x82, 0x80, 0x80, 0x00, 0x00, 0x00};
    cases.push_back({"source segment past the reference", sourcePastReference});
    // A COPY (index 19, size from the instructions) at address 50,000 in a 10-byte window.
    const Bytes copyOutside = {0xD6, 0xC3, 0xC4, 0x00, 0x00, 0x00, 0x0A, 0x0A, 0x00, 0x00, 0x02, 0x03,
                               0x13, 0x0A, 0x83, 0x86, 0x50};
    cases.push_back({"address outside the window", copyOutside});
    // A target window larger than the output may hold.
    const Bytes huge = {0xD6, 0xC3, 0xC4, 0x00, 0x00, 0x00, 0x07, 0x87, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00};
    cases.push_back({"target past the output", huge});
    for (const SCase& c : cases)
        EXPECT_FALSE(Decode(reference, c.delta, out)) << c.pName;
    // Decode refills out on each call, so this looks at the last case: a window too large for the
    // output is refused before any length is reported.
    EXPECT_TRUE(out.empty());
    // A good delta into an output one byte too small.
    EXPECT_FALSE(Decode(reference, good, out, target.size() - 1));
    // The encoder checks its own capacity.
    Bytes small(16);
    SVcdiffOutput output{small.data(), small.size(), 0};
    EXPECT_FALSE(VcdiffEncode({reference.data(), reference.size()}, {target.data(), target.size()}, output));
}

TEST(Vcdiff, DecoderSurvivesMutatedDeltas)
{
    const Bytes reference = CampText(30, 8000);
    const Bytes good = Encode(reference, Edit(reference, 31));
    // The fixed seed replays the same 3000 mutations on each run, so a failure can be reproduced.
    std::mt19937 random(32);
    Bytes out;
    for (int i = 0; i < 3000; ++i)
    {
        Bytes delta = good;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e)
        {
            const size_t at = random() % delta.size();
            switch (random() % 3)
            {
            case 0: delta[at] = static_cast<uint8_t>(random()); break;
            // at is below the current size, so this shortens the delta and may empty it. The check
            // after the switch then leaves the loop, since the next random() % delta.size() would
            // divide by zero.
            case 1: delta.resize(at); break;
            default: delta.insert(delta.begin() + static_cast<long>(at), static_cast<uint8_t>(random())); break;
            }
            if (delta.empty())
                break;
        }
        // The result is ignored because a mutated delta may still be valid; Decode itself checks
        // the reported length against the 20000 bytes offered.
        Decode(reference, delta, out, 20000); // no crash, nothing written past the output
    }
}
} // namespace
