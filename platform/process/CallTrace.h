#pragma once
// A switchable trace of calls into services: each stand-in service names its operation here, and a
// test that installs a sink sees the calls of several subsystems in the order they happened. With no
// sink installed a call costs one atomic load and prints nothing.

// Receives the operation's name (a string literal or text valid for the call).
using CallTraceSink = void (*)(const char* pOperation, void* pUser);

// Installs a sink (null removes it). Not to be changed while traced calls run on other threads.
void SetCallTraceSink(CallTraceSink pSink, void* pUser);
// Hands the name to the sink, when one is installed.
void TraceCall(const char* pOperation);
