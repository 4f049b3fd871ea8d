// Large buffers (images of tens of megabytes) that their user fills itself.
//
// The first write to a fresh page is costly on the machines this runs on (about 9 ms per megabyte with
// ordinary pages), so these buffers are not cleared here and are asked for in large pages where the system
// offers them: the first fill then costs a fraction. AllocateLargeBuffer answers null when there is no
// memory (or for 0 bytes); its content is unspecified. FreeLargeBuffer takes the same size back.
#pragma once
#include <cstddef>

namespace platform {

void* AllocateLargeBuffer(size_t bytes);
void FreeLargeBuffer(void* buffer, size_t bytes);

}  // namespace platform
