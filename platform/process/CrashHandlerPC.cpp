/*
 * Records a fatal signal before the process dies of it. InstallCrashFilter prepares everything the
 * handler will need, namely absolute paths in static buffers, a loaded unwinder and an alternate
 * stack, so that OnFatalSignal has only to open, read and write. SetCrashLogSource may be called
 * before or after it and publishes a new log path through an atomic index. RemoveCrashFilter puts
 * back the signal actions that the first installation saved.
 */
#include "platform/process/CrashHandlerPC.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kPathCapacity = 1024;
constexpr size_t kAltStackSize = 64 * 1024;

// Written by the installing thread before the handlers exist, read only by the handler.
char s_szDumpPath[kPathCapacity];
char s_szLogCopyPath[kPathCapacity];
// The log source may change while running: two buffers, the index of the valid one is atomic.
char s_szLogSource[2][kPathCapacity];
std::atomic<int> s_nLogSource{-1};
std::atomic<bool> s_bInstalled{false};
// Indexed in step with kFatalSignals: entry i holds the action that signal i had before the
// filter.
struct sigaction s_previous[sizeof(kFatalSignals) / sizeof(kFatalSignals[0])];
// Allocated by the first installation and kept afterwards, because the system still has it
// registered after RemoveCrashFilter.
char* s_pAltStack = nullptr;

// Expects out to hold kPathCapacity bytes. On failure out is left untouched, which lets a refused
// path keep the earlier one.
bool MakeAbsolute(const char* path, char* out)
{
    if (!path || !*path)
        return false;
    size_t len = std::strlen(path);
    if (path[0] == '/')
    {
        if (len >= kPathCapacity)
            return false;
        std::memcpy(out, path, len + 1);
        return true;
    }
    char cwd[kPathCapacity];
    if (!getcwd(cwd, sizeof(cwd)))
        return false;
    size_t cwdLen = std::strlen(cwd);
    // Counts the slash and leaves room for the terminator: "/game" and "Log.txt" give 5 + 1 + 7 =
    // 13 characters, stored in 14 bytes.
    if (cwdLen + 1 + len >= kPathCapacity)
        return false;
    std::memcpy(out, cwd, cwdLen);
    out[cwdLen] = '/';
    std::memcpy(out + cwdLen + 1, path, len + 1);
    return true;
}

// Loops because write may accept only part of the text. An error drops the rest silently, as the
// handler has nobody to report to.
void WriteText(int fd, const char* text)
{
    size_t len = std::strlen(text);
    while (len > 0)
    {
        ssize_t n = write(fd, text, len);
        if (n <= 0)
            return;
        text += n;
        len -= static_cast<size_t>(n);
    }
}

// Builds the digits from the end of the buffer backwards, without stdio: -7 puts '7' at index 22
// and '-' at 21, then prints from 21. The do loop makes zero print as "0".
void WriteNumber(int fd, long value)
{
    char buf[24];
    int pos = sizeof(buf) - 1;
    buf[pos] = '\0';
    bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest long, whose positive value does
    // not fit a long.
    unsigned long v = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do
    {
        buf[--pos] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && pos > 1);
    if (negative)
        buf[--pos] = '-';
    WriteText(fd, buf + pos);
}

const char* SignalName(int sig)
{
    switch (sig)
    {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

void CopyFileRaw(const char* from, const char* to)
{
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    // The destination is opened after the source, so a missing log does not truncate an earlier
    // copy.
    int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out >= 0)
    {
        char buf[4096];
        ssize_t n;
        while ((n = read(in, buf, sizeof(buf))) > 0)
        {
            ssize_t done = 0;
            while (done < n)
            {
                ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
                if (w <= 0)
                    break;
                done += w;
            }
            if (done < n)
                break;
        }
        close(out);
    }
    close(in);
}

void OnFatalSignal(int sig, siginfo_t* info, void*)
{
    WriteText(STDERR_FILENO, "Game will crash, proc.dmp file will be created.\n");

    int fd = open(s_szDumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0)
    {
        WriteText(fd, "Crash record\nsignal: ");
        WriteNumber(fd, sig);
        WriteText(fd, " (");
        WriteText(fd, SignalName(sig));
        WriteText(fd, ")\ncode: ");
        WriteNumber(fd, info ? info->si_code : 0);
        WriteText(fd, "\nprocess: ");
        WriteNumber(fd, static_cast<long>(getpid()));
        WriteText(fd, "\nbacktrace:\n");
        void* frames[100];
        int count = backtrace(frames, 100);
        // Writes straight to the descriptor; backtrace_symbols would allocate, which may deadlock
        // if the crash happened inside malloc.
        backtrace_symbols_fd(frames, count, fd);
        close(fd);
    }

    int source = s_nLogSource.load();
    if (source >= 0)
        CopyFileRaw(s_szLogSource[source], s_szLogCopyPath);

    // SA_RESETHAND restored the default action: let the signal end the process.
    raise(sig);
}
} // namespace

bool SetCrashLogSource(const char* logPath)
{
    // Picks the buffer not in use: -1 and 1 give 0, 0 gives 1. The index is stored after the path
    // is complete, so a crash during the copy still finds the previous path.
    int next = s_nLogSource.load() == 0 ? 1 : 0;
    if (!MakeAbsolute(logPath, s_szLogSource[next]))
        return false;
    s_nLogSource.store(next);
    return true;
}

bool InstallCrashFilter(const char* dumpPath, const char* logCopyPath)
{
    if (!MakeAbsolute(dumpPath, s_szDumpPath) || !MakeAbsolute(logCopyPath, s_szLogCopyPath))
        return false;
    // A source chosen before installation is kept; "Log.txt" is the fallback.
    if (s_nLogSource.load() < 0)
        SetCrashLogSource("Log.txt");

    // backtrace() loads its unwinder on first use; do that now, outside any handler.
    void* warm[2];
    (void)backtrace(warm, 2);

    // A stack overflow leaves no stack for the handler: give this thread an alternate one.
    if (!s_pAltStack)
    {
        s_pAltStack = static_cast<char*>(std::malloc(kAltStackSize));
        if (s_pAltStack)
        {
            stack_t ss{};
            ss.ss_sp = s_pAltStack;
            ss.ss_size = kAltStackSize;
            sigaltstack(&ss, nullptr);
        }
    }

    struct sigaction sa{};
    sa.sa_sigaction = OnFatalSignal;
    // SA_ONSTACK is what makes the handler use the alternate stack; without it the sigaltstack
    // call above has no effect.
    sa.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    bool ok = true;
    for (size_t i = 0; i < sizeof(kFatalSignals) / sizeof(kFatalSignals[0]); ++i)
    {
        // On a repeated installation the current action is already OnFatalSignal; saving it would
        // make RemoveCrashFilter restore the filter itself.
        struct sigaction* keep = s_bInstalled.load() ? nullptr : &s_previous[i];
        if (sigaction(kFatalSignals[i], &sa, keep) != 0)
            ok = false;
    }
    s_bInstalled.store(true);
    return ok;
}

void RemoveCrashFilter()
{
    // The exchange lets one call per installation restore the actions; further calls do nothing.
    if (!s_bInstalled.exchange(false))
        return;
    for (size_t i = 0; i < sizeof(kFatalSignals) / sizeof(kFatalSignals[0]); ++i)
        sigaction(kFatalSignals[i], &s_previous[i], nullptr);
}
