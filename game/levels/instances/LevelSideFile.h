#pragma once
// The level's text side files beside its save ("<level>.msv" placed meshes, "<level>.pln" paths): one record
// a line; empty lines and lines whose first character past the blanks is '#' are skipped, a "\r" before the
// line's end is dropped.
#include <cstdint>
#include <functional>
#include <string>

// Hands each record line to readRecord, which answers whether it read and kept the record, until nMax
// records are kept (the rest of the file is left, with a log line). A refused line is logged with its
// number and skipped. False, with a log line, when the file does not open. pWhat names the file's kind at
// the head of the log lines ("Placed meshes"), pRecords its records ("meshes").
bool ReadLevelSideFile(const char* pPath, const char* pWhat, const char* pRecords, int32_t nMax,
                       const std::function<bool(const std::string&)>& readRecord);
