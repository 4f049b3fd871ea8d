// Angle constants of the comms maths. The float ones are computed in single precision from the float pi
// 3.1415927, the double ones in double precision from the double pi; all are constant-initialised, so
// they hold their values before any other start-up code reads them.
#pragma once

namespace comms {

inline constexpr float cPi = 3.1415927f;
inline constexpr float cTwoPi = 2.0f * cPi;       // 6.2831855
inline constexpr float cHalfPi = 0.5f * cPi;      // 1.5707964
inline constexpr float cQuarterPi = 0.25f * cPi;  // 0.7853982
inline constexpr float cDegToRad = cPi / 180.0f;  // 0.017453292
inline constexpr float cRadToDeg = 180.0f / cPi;  // 57.295776

inline constexpr double cPiD = 3.141592653589793;
inline constexpr double cTwoPiD = 2.0 * cPiD;
inline constexpr double cHalfPiD = 0.5 * cPiD;
inline constexpr double cDegToRadD = cPiD / 180.0;
inline constexpr double cRadToDegD = 180.0 / cPiD;

// 0.001 squared in float (1.0000001e-6): the squared form of the comms maths' small-length test.
inline constexpr float cEpsilonSq = 0.001f * 0.001f;

}  // namespace comms
