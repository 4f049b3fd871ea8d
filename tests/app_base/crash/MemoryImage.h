// A synthetic memory image for the stack walks and scans: regions of bytes at chosen addresses; any byte
// outside them is unreadable.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "platform/stack/CallStack.h"

class MemoryImage final : public platform::MemoryReader {
 public:
  void Add(uint64_t base, std::vector<uint8_t> bytes) { regions_[base] = std::move(bytes); }
  void PutU64(uint64_t address, uint64_t v) {
    for (auto& [base, bytes] : regions_)
      if (address >= base && address + 8 <= base + bytes.size()) std::memcpy(&bytes[address - base], &v, 8);
  }
  bool Read(uint64_t address, void* out, size_t size) const override {
    for (const auto& [base, bytes] : regions_)
      if (address >= base && address - base + size <= bytes.size()) {
        std::memcpy(out, bytes.data() + (address - base), size);
        return true;
      }
    return false;
  }

 private:
  std::map<uint64_t, std::vector<uint8_t>> regions_;
};
