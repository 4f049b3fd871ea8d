/*
 * Makes a named shader current when rendered, resolving the name on first use and keeping the id
 * until SetScript changes the name.
 */
#include "scene/Shader.h"

#include <string>

#include "math/IRenderSystem.h"

void Shader::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetSNodeClass("Shader", this);
  map->Add(new Property<Shader, const char*>(
      "Script", "#shaderscript", [](Shader& s) { return s.GetName(); },
      [](Shader& s, const char* text) { s.SetScript(text); }));
}

void Shader::SetScript(const char* path) {
  std::string file = path ? path : "";
  // A Windows path: drive, folder, file name and extension.
  const size_t slash = file.find_last_of("\\/:");
  // Folder first, then extension: "C:\fx\glow.v2.fx" becomes "glow.v2.fx" and then "glow.v2". The
  // other order could cut at a dot in a folder name.
  if (slash != std::string::npos) file.erase(0, slash + 1);
  const size_t dot = file.find_last_of('.');
  if (dot != std::string::npos) file.erase(dot);
  name = file;
  ShaderID = -1;
}

void Shader::Render() {
  if (!IRS) return;
  if (ShaderID == -1) {
    ShaderID = IRS->GetShaderID(name.c_str());
    if (ShaderID == -1) ShaderID = 0;
  }
  IRS->SetShader(ShaderID, 0);
}
