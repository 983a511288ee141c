// Conversions between 32-bit floats and the small float encodings of vertex and texture data.
//
// The 16-bit float has the binary16 layout (sign bit 15, exponent bits 14-10 with bias 15, mantissa
// bits 9-0) but no subnormals, infinities or NaNs: exponent 31 is an ordinary exponent, out-of-range
// magnitudes saturate to 0x7FFF (with the sign) and tiny ones become a signed zero; the mantissa is
// truncated. The 11-bit (exponent bits 10-6, mantissa 5-0) and 10-bit (exponent bits 9-5, mantissa
// 4-0) floats are unsigned. Pure functions, safe from any thread.
#pragma once

#include <cstdint>

namespace qel {

// 0 of either sign and NaN give 0.
uint16_t FloatToHalf(float value);

// A value whose low 15 bits are 0 gives the signed zero.
float HalfToFloat(uint16_t half);

// Decodes an 11-bit float held in the low bits (bits above bit 10 are ignored); 0 gives 0.0.
float Float11ToFloat(uint16_t value);

// Decodes a 10-bit float held in the low bits (bits above bit 9 are ignored): widened to 11 bits by a
// shift left with bit 0 copied into the new bit 0, then decoded as the 11-bit float.
float Float10ToFloat(uint16_t value);

} // namespace qel
