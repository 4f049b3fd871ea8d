// Gluer: an editor tool node that holds the description of a glued texture (source and destination files,
// the result's size and pixel format, its grid of rows and columns) and the render-system id of the result,
// with one command, "Glue!", that saves the result texture under the destination path and then frees it.
// It draws nothing; it is made by class name ("Gluer", tag "GLUE") and edited in the object inspector.
//
// "Result" is shown as the id in upper-case hexadecimal (-1 reads FFFFFFFF); text written to it is parsed
// and ignored, since the id belongs to the render system. Code that builds the result texture sets ResultID.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>

#include "engine/SNode.h"
#include "scene/SceneEnums.h"
#include "scene/Texture.h"

class Gluer : public SNode {
 public:
  // "Source", "Destination", "Result", "Width", "Height", "Rows", "Columns", "ColorFormat", "Glue!" after
  // the SNode members.
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Gluer"; }
  uint32_t GetClassID() const override { return MakeClassTag("GLUE"); }

  // Saves the result texture under Destination (the file type follows the extension), then deletes it from
  // the render system and forgets the id. A save that fails is logged with the destination and the texture
  // is kept, so nothing is lost; a missing result (-1) is logged and nothing else happens.
  void Glue();

  int32_t ResultID = -1;
  std::string Source;
  std::string Destination;
  PowerOfTwo Width = PowerOfTwo::P256;
  PowerOfTwo Height = PowerOfTwo::P256;
  int32_t Rows = 4;
  int32_t Columns = 4;
  ColorFormat Format = ColorFormat::ARGB8888;
};
