// _TextureID: the value type of a reflected member holding a 32-bit texture id of the render system (-1
// none). Text form: the texture's name / the id of the named texture; binary form: the id, 4 bytes
// little-endian; check: size 4. It names textures through the render system's interface, so it is a value
// type of the engine rather than of the class engine below the render interface.
#pragma once

#include "ClassEngine/ValueTypes.h"

class _TextureID : public BaseClass {
  CLASS_ENGINE_CLASS(_TextureID)
  VALUE_TYPE_FORMS
  bool CheckType(const char* typeName, int size) override;
};
