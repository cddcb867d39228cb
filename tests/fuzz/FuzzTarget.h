#pragma once
// One fuzz target: a reader of files or messages fed arbitrary bytes, as the game calls it.
//
//   ROOKFIELD_FUZZ_TARGET(Settings)
//   {
//       ... read pData[0 .. nSize) as the game reads a settings file ...
//       return 0;
//   }
//
// Built for libFuzzer (ROOKFIELD_FUZZ_ENGINE, scripts/fuzz) the body is `LLVMFuzzerTestOneInput` of a program
// of its own. Otherwise it is registered by name in a replay program, which feeds it every file of its corpus
// (tests/fuzz/corpus/<name>/) once, so a fault fuzzing once found stays found (FuzzReplayMain.cpp).
//
// Its seeds come from the project's own writers:
//
//   ROOKFIELD_FUZZ_SEEDS(Settings)
//   {
//       return {... the bytes of a few files the writer makes ...};
//   }
//
// `fuzz_replay_<group> --write-seeds [target]` writes them into the corpus as "seed-<n>" (scripts/fuzz
// refreshes them before it fuzzes); the corpus keeps, beside them, the inputs fuzzing found worth keeping.
//
// A target keeps its helpers in a namespace named after it: several targets share one replay program and,
// in a unity build, one translation unit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzsupport
{
using FuzzFunction = int (*)(const uint8_t* pData, size_t nSize);

using FuzzSeeds = std::vector<std::vector<uint8_t>>;
using SeedFunction = FuzzSeeds (*)();

// Adds a target, or its seed writer, to the replay program's lists (static registration).
struct SFuzzRegistration
{
    SFuzzRegistration(const char* szName, FuzzFunction pFunction);
    SFuzzRegistration(const char* szName, SeedFunction pFunction);
};

// The bytes of a text, as a seed.
inline std::vector<uint8_t> TextSeed(const std::string& sText)
{
    return std::vector<uint8_t>(sText.begin(), sText.end());
}
// The bytes of a file the writer made (empty when it cannot be read).
std::vector<uint8_t> FileSeed(const std::string& sPath);
// The bytes of a file of the repository's sample data (data/, made by tools/sample_data).
std::vector<uint8_t> DataSeed(const std::string& sRelativePath);

// The process's first call: message boxes off (a reader's refusal must not wait for a click) and the
// engine's log closed, so millions of refusals cost nothing. Called by every target; runs once.
void PrepareProcess();

// Writes the bytes to a file of that name in the process's own temporary folder (made on first use, removed
// at exit) and returns its path, for readers that take a path.
std::string WriteFuzzFile(const char* szName, const uint8_t* pData, size_t nSize);
// The process's temporary folder, with a trailing '/'.
const std::string& FuzzFolder();
} // namespace fuzzsupport

#ifdef ROOKFIELD_FUZZ_ENGINE
#define ROOKFIELD_FUZZ_TARGET(name)                                                                                    \
    static int FuzzTarget_##name(const uint8_t* pData, size_t nSize);                                                  \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)                                          \
    {                                                                                                                  \
        fuzzsupport::PrepareProcess();                                                                                 \
        return FuzzTarget_##name(pData, nSize);                                                                        \
    }                                                                                                                  \
    static int FuzzTarget_##name(const uint8_t* pData, size_t nSize)
#define ROOKFIELD_FUZZ_SEEDS(name) [[maybe_unused]] static fuzzsupport::FuzzSeeds FuzzSeeds_##name()
#else
#define ROOKFIELD_FUZZ_TARGET(name)                                                                                    \
    static int FuzzTarget_##name(const uint8_t* pData, size_t nSize);                                                  \
    static const fuzzsupport::SFuzzRegistration s_FuzzRegistration_##name(#name, &FuzzTarget_##name);                  \
    static int FuzzTarget_##name(const uint8_t* pData, size_t nSize)
#define ROOKFIELD_FUZZ_SEEDS(name)                                                                                     \
    static fuzzsupport::FuzzSeeds FuzzSeeds_##name();                                                                  \
    static const fuzzsupport::SFuzzRegistration s_FuzzSeedRegistration_##name(#name, &FuzzSeeds_##name);              \
    static fuzzsupport::FuzzSeeds FuzzSeeds_##name()
#endif
