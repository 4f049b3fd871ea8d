// Helpers of the document file that tests and the fuzz target use.
#pragma once
#include <cstdint>
#include <vector>

// Makes every document save fail once it has written more than `afterBytes` bytes (-1: no fault).
void SetDocumentWriteFaultForTests(int64_t afterBytes);
// Reads a whole file (a Windows-style path, resolved by the path helper); false when it cannot be read.
bool ReadDocumentFile(const char* path, std::vector<uint8_t>& bytes);
