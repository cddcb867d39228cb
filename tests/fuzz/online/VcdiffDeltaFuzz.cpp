// A VCDIFF delta of a camp save as the cloud sync decodes it against its reference save.
#include "online/http/Vcdiff.h"
#include "tests/fuzz/FuzzTarget.h"

#include <string>
#include <vector>

namespace VcdiffDelta
{
constexpr size_t kOutputCapacity = 1 << 20; // bytes a decoded save may take here

// A reference save of the target's own: text and binary runs, as a camp save mixes them.
const std::vector<uint8_t>& Reference()
{
    static const std::vector<uint8_t> s_reference = [] {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 64; ++i)
        {
            const std::string line = "<Entity Id=\"" + std::to_string(i * 37) + "\" Life=\"100\" Kind=\"door\"/>\n";
            bytes.insert(bytes.end(), line.begin(), line.end());
            for (int j = 0; j < 16; ++j)
                bytes.push_back(uint8_t(i * 7 + j * 13));
        }
        return bytes;
    }();
    return s_reference;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& target)
{
    std::vector<uint8_t> delta(target.size() * 2 + 1024);
    SVcdiffOutput output{delta.data(), delta.size(), 0};
    if (!VcdiffEncode({Reference().data(), Reference().size()}, {target.data(), target.size()}, output))
        return {};
    delta.resize(output.nLength);
    return delta;
}
} // namespace VcdiffDelta

ROOKFIELD_FUZZ_SEEDS(VcdiffDelta)
{
    using namespace VcdiffDelta;
    std::vector<uint8_t> changed = Reference();
    changed[100] ^= 0x5a;
    changed.insert(changed.begin() + 500, {'n', 'e', 'w'});
    const std::string text = "a save that shares nothing with its reference";
    return {Encode(Reference()), Encode(changed), Encode(std::vector<uint8_t>(text.begin(), text.end()))};
}

ROOKFIELD_FUZZ_TARGET(VcdiffDelta)
{
    using namespace VcdiffDelta;
    std::vector<uint8_t> decoded(kOutputCapacity);
    SVcdiffOutput output{decoded.data(), decoded.size(), 0};
    if (VcdiffDecode({Reference().data(), Reference().size()}, {pData, nSize}, output) && output.nLength > decoded.size())
        __builtin_trap(); // a decoder that reports more than it may write
    return 0;
}
