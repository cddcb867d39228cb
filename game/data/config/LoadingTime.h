#pragma once
// The loading-time log lines of start-up and of the level loads: "Loading time -- <label> -- : <seconds>",
// the seconds counted from a reference that start-up and each level load set. Main thread.

// "Loading time -- %s -- : %f" with the label and the seconds since the reference time.
void LogLoadingTime(const char* pLabel);
void SetLoadingTimeReference(double fSeconds);
