// Facts about the machine that the crash files report: memory status, disk space, the operating system and
// the display devices. The memory status and the disk space allocate nothing (the crash handler asks for
// them at the crash); the texts are made at start-up.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// The memory status in the system's shape, in bytes at full width; where it is stored in 32-bit fields
// (the crash dump) each value is clamped to 32 bits (a larger one reads 0xFFFFFFFF). Physical memory and the
// page file (memory plus swap) from sysinfo; the virtual address space from the address-space limit.
struct MemoryStatus {
  uint32_t Length;  // 32, the size of the eight fields in their 32-bit form
  uint32_t MemoryLoad;  // percent of physical memory in use
  uint64_t TotalPhys, AvailPhys;
  uint64_t TotalPageFile, AvailPageFile;
  uint64_t TotalVirtual, AvailVirtual;
};
uint32_t ClampTo32(uint64_t value);
void GlobalMemoryStatus(MemoryStatus* status);

// Total and free bytes of the file system holding `path`; false, outputs untouched, on failure. No allocation.
bool QueryDriveSpace(const char* path, uint64_t* total, uint64_t* free);

// "<PRETTY_NAME of os-release> <kernel name> <release> <version> <machine>".
std::string DescribeOs();
// One line per display of the window system ("<name>\n") while the video layer runs, then the OpenGL
// renderer's name once the device layer has noted it ("<renderer>\n").
std::string DescribeVideoDevices();
// Called by the device layer when it learns the renderer's name.
void NoteVideoRenderer(const std::string& renderer);

}  // namespace platform

namespace platform {
// The machine's host name, at most 63 characters; "?" when it cannot be read.
std::string GetComputerName();
}  // namespace platform
