// An image pen edited in the user's image editor. The pen panel's edit command (EditPenInImageEditor)
// writes the pen as the four-layer PSD "Temp\pen.psd" and links it under kPenLinkId, so that only the
// latest pen edit is watched. Every save by the editor reads the pen back (PenConnector::OnFileChanged),
// rewrites the pen file and reloads every pen in memory that uses it; its previews are made again on
// their next use.
//
// The saved PSD is checked whole (ExchangeFile::Read) before anything of it is taken: a file cut short,
// damaged or missing a layer shows one message and leaves the pen as the pen file holds it.
#pragma once
#include <cstdint>

#include "ClassEngine/ValueTypes.h"
#include "export/EditorLink.h"

class BasicPenShape;
class PatternPen;

class PenConnector : public BaseConnector {
 public:
  PenConnector() = default;
  ~PenConnector() override = default;
  // Reads the pen back from the saved PSD, rewrites penFile and reloads the pens that use it.
  void OnFileChanged() override;

  _str penFile;  // the pen file the PSD stands for (a ".mclp" once the pen's image has loaded)
};

// The relative name of the pen's exchange file under the root folder.
constexpr const char* kPenExchangeFile = "Temp\\pen.psd";

// The pen panel's edit command: loads the pen's image, writes it as "Temp\pen.psd" and opens that in the
// editor under a new PenConnector. Pens without an image do nothing; false when nothing was opened.
bool EditPenInImageEditor(BasicPenShape* pen);
