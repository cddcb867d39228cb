// Placeholder translation unit until the shell's own sources land.
namespace AppVersion { const char* Name() { return "rookfield"; } }
