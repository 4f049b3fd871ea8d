// Call stacks for the leak report and the crash reporting: return addresses of the current thread's stack,
// and one code address formatted as a line of text.
#pragma once
#include <string>

namespace platform {

// Stores up to `capacity` return addresses of the current call stack, innermost first: the first is the
// return address into the routine that called CaptureCallStack. Returns the count stored.
int CaptureCallStack(void** out, int capacity);

// One code address as text: the address in upper-case hexadecimal (at least eight digits), followed by the
// function's (demangled) name and the module that holds it when the address lies in a known symbol.
std::string FormatCodeAddress(const void* address);

}  // namespace platform
