/*
 * Prints the four components as one brace-enclosed line of text.
 */
#include "math/Vector4D.h"

void Vector4D::txtSave(FILE* f) const { std::fprintf(f, "={ %-8.8f, %-8.8f, %-8.8f, %-8.8f }\n", x, y, z, w); }
