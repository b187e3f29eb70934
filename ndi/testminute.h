#pragma once

// Milliseconds in one minute of test time: TAVO_TEST_MINUTE_MS when set to a
// positive number (a test aid for short end-to-end runs), else 60000. Read
// once per process. Everything derived from the measurement time uses it;
// texts keep showing nominal minutes.
int testMinuteMs();
