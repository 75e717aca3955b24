#include "memory_pages.hpp"

// Windows has no request to map a program's own new pages ahead: each is mapped when first
// written, as on a kernel without the request.
void map_pages_ahead(void*, std::size_t)
{
}
