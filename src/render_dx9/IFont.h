// IFont: a font object of the render system's font table, known to callers by its id (GetFontID). It
// holds a device font made by Create; the render system releases it and follows device loss through the
// last three operations.
//
// The operations in slot order; the Reserved ones keep their places in the interface and have no effect
// (they answer false or 0).
#pragma once

class IFont {
 public:
  virtual ~IFont() = default;

  virtual const char* GetName() = 0;
  virtual int GetID() = 0;
  virtual void SetID(int id) = 0;
  virtual bool Reserved3(int a, int b, int c) = 0;
  // Makes the device font: a face by name at a size in points, a weight (0 to 1000, 0 the face's own) and
  // italic or not. `ignored` is not read. True on success.
  virtual bool Create(const char* faceName, int pointSize, int ignored, int weight, bool italic) = 0;
  virtual int Reserved5(int a, int b) = 0;
  virtual int Reserved6(int a) = 0;
  virtual int Reserved7(int a) = 0;
  virtual bool Reserved8(int a, int b, int c, int d) = 0;
  virtual bool Reserved9(int a, int b, int c, int d) = 0;
  virtual bool Reserved10(int a, int b, int c, int d, int e) = 0;
  virtual bool Reserved11(int a, int b, int c) = 0;
  virtual bool Reserved12(int a, int b, int c) = 0;
  virtual void Reserved13() = 0;
  // Releases the device font (the device is going away).
  virtual void Release() = 0;
  virtual void OnLostDevice() = 0;
  virtual void OnResetDevice() = 0;
};
