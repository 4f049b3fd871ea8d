// Painting-material pattern files: one small XML file per material of MaterialList, in the materials
// folder on view ("patterns\" or one of its sub-folders, MaterialsFolder in tool_framework/ItemFolders.h).
//
// A file's root element has an empty tag; for each slot i (0..3) whose image name is not empty, in slot
// order, a child "Pattern<i>" holds "Texture" (the image name relative to the data root) and "Enabled"
// ("true" or "false"):
//   <>
//    <Pattern0>
//     <Texture>textures\rock.tga</Texture>
//     <Enabled>true</Enabled>
//    </Pattern0>
//   </>
// The file of list entry j (1, 2, ...) is "%04d.xml" in that folder; entry 0, the empty material, has none.
//
// User-interface thread only.
#pragma once

class MtlImages;
class XmlNode;

// Appends the material's "Pattern<i>" children to the element.
void PatternToXml(const MtlImages& material, XmlNode& element);
// Reads the element's "Pattern<i>" children into the material: "Texture" gives slot i's image name,
// "Enabled" its flag (on only for "true"). A missing element or child leaves that value as it was.
void PatternFromXml(MtlImages& material, const XmlNode& element);

// Writes every material of MaterialList (from entry 1) to the folder the list was read from, from the data
// root. Each file is replaced only by a complete new one; the material's fileName becomes its file. Once
// every file is written, the other "*.xml" files of the folder (earlier materials) are removed; after a
// failed write they are kept, so no material is left without a file. A failure is logged and shown once;
// false then.
bool SaveAllPatterns();
