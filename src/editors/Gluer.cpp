#include "editors/Gluer.h"

#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"

void Gluer::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetSNodeClass("Gluer", this);
  map->Add(new Property<Gluer, const char*>(
      "Source", "file", [](Gluer& g) { return g.Source.c_str(); },
      [](Gluer& g, const char* text) { g.Source = text ? text : ""; }));
  map->Add(new Property<Gluer, const char*>(
      "Destination", "file", [](Gluer& g) { return g.Destination.c_str(); },
      [](Gluer& g, const char* text) { g.Destination = text ? text : ""; }));
  // The id belongs to the render system: the setter takes the value and keeps the id as it is.
  map->Add(new Property<Gluer, uint32_t>(
      "Result", "texture", [](Gluer& g) { return static_cast<uint32_t>(g.ResultID); }, [](Gluer&, uint32_t) {}));
  map->Add(new Field<PowerOfTwo>("Width", nullptr, this, &Width, false));
  map->Add(new Field<PowerOfTwo>("Height", nullptr, this, &Height, false));
  map->AddIntField("Rows", &Rows);
  map->AddIntField("Columns", &Columns);
  map->Add(new Field<ColorFormat>("ColorFormat", nullptr, this, &Format, false));
  map->AddMethod<Gluer>("Glue!", &Gluer::Glue);
}

void Gluer::Glue() {
  if (ResultID < 0) {
    Logger::Warning("Gluer %s: there is no result texture to save.", name.c_str());
    return;
  }
  if (!IRS) return;
  // Saved before it is freed: a texture deleted first would leave nothing to write.
  if (!IRS->SaveTexture(ResultID, Destination.c_str())) {
    Logger::Error("Gluer %s: could not save the result texture to <%s>.", name.c_str(), Destination.c_str());
    return;
  }
  IRS->DeleteTexture(ResultID);
  ResultID = -1;
}
