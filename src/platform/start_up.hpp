#pragma once

// What the process needs set before the dialogue starts: standard handles, the memory pool, what
// a full file does. Each platform's file says what it sets and why.
void prepare_process();
