#pragma once

#include <cstddef>

// Asks the kernel to map the whole pages of [begin, begin + bytes), memory the program is about
// to write, in one request. Each page would otherwise cost a fault of its own when first written,
// and faults are slow on virtual machines (about 12 microseconds each where this was measured,
// against under one a page mapped this way): a short run touches hundreds of new pages.
// Only a request: the contents stay as they are, and a kernel without it changes nothing.
void map_pages_ahead(void* begin, std::size_t bytes);
