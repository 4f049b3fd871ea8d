/*
 * Backs the particle classes' member declarations and XML loading. The two Add helpers wrap an
 * SNode's own accessors in properties. The XML readers share ChildText, which answers null for a
 * null element or a missing child, and the number readers scan into locals, so that a failed read
 * leaves the caller's value alone.
 */
#include "particles/ParticleMembers.h"

#include <string>

#include "engine_base/kXMLParser.h"

// With on false it clears just the masked bits: 0x07 with mask 0x02 becomes 0x05. A null byte is
// ignored.
void SetByteFlagBits(uint8_t* byte, uint8_t mask, bool on) {
  if (!byte) return;
  *byte = on ? uint8_t(*byte | mask) : uint8_t(*byte & ~mask);
}

void AddNodeName(PropertyMap* map) {
  AddProperty<SNode, const char*>(
      map, "Name", [](SNode& n) { return n.name.c_str(); }, [](SNode& n, const char* text) { n.SetName(text); });
}

void AddNodeFlag(PropertyMap* map, const char* name, uint16_t flag) {
  AddProperty<SNode, bool>(
      map, name, [flag](SNode& n) { return n.GetFlag(flag); }, [flag](SNode& n, bool on) { n.SetFlag(flag, on); });
}

namespace {

// The child's text, or null when the element has no child of that name.
const std::string* ChildText(const XMLElement* element, const char* name) {
  const XMLElement* child = element ? element->FindChild(name) : nullptr;
  return child ? &child->value : nullptr;
}

}  // namespace

bool ReadFloatChild(const XMLElement* element, const char* name, float& out) {
  const std::string* text = ChildText(element, name);
  if (!text) return false;
  if (text->empty()) {
    out = 0.0f;
    return true;
  }
  float v = 0.0f;
  if (!ScanFloat(text->c_str(), &v)) return false;
  out = v;
  return true;
}

bool ReadIntChild(const XMLElement* element, const char* name, int32_t& out) {
  const std::string* text = ChildText(element, name);
  if (!text) return false;
  if (text->empty()) {
    out = 0;
    return true;
  }
  int32_t v = 0;
  if (!ScanInt(text->c_str(), &v)) return false;
  out = v;
  return true;
}

bool ReadBoolChild(const XMLElement* element, const char* name, bool& out) {
  const std::string* text = ChildText(element, name);
  if (!text) return false;
  if (EqualsIgnoreCase(text->c_str(), "true")) {
    out = true;
    return true;
  }
  if (EqualsIgnoreCase(text->c_str(), "false")) {
    out = false;
    return true;
  }
  return false;
}

bool ReadVec3Child(const XMLElement* element, const char* name, Vector3D& out) {
  const std::string* text = ChildText(element, name);
  if (!text) return false;
  float v[3];
  const char* p = text->c_str();
  // Each scan moves p past the number it read, so the next one starts there. out is assigned after
  // all three are in, so text with two numbers leaves it unchanged.
  for (float& c : v)
    if (!ScanFloat(p, &c, &p)) return false;
  out = Vector3D(v[0], v[1], v[2]);
  return true;
}
