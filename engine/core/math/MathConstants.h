// Float constants shared by the engine's math: the angle constants every angle routine uses, so that
// results agree bit for bit wherever they are computed. Plain constexpr values.
#pragma once

namespace qel {

inline constexpr float Pi = 3.1415927f;        // 0x40490fdb
inline constexpr float HalfPi = 1.5707964f;    // 0x3fc90fdb
inline constexpr float TwoPi = 6.2831855f;     // 0x40c90fdb
inline constexpr float InvTwoPi = 0.15915494f; // 0x3e22f983
// The smallest normal float: squared lengths at or below it count as zero.
inline constexpr float SmallestNormal = 1.1754944e-38f;

} // namespace qel
