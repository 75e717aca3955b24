#include "start_up.hpp"

// Nothing to set on Windows: a standard handle left closed is never taken by the next file
// opened, there is no file size signal, and each thread's allocations already share one heap.
// Ctrl+C and the closing of the console wait for a write under way (stop_signals_windows.cpp).
void prepare_process()
{
}
