// The lake's two programs: the water video mixed into the plate crop by the mask's motion
// weight, and the shimmer that bends and relights the crop itself. Both write premultiplied
// colour with the mask's coverage as alpha, so nothing outside the mask changes the plate.
#pragma once

namespace lanternby::room {

inline constexpr const char* kEnvironmentVertex = R"(
attribute vec2 aPosition;
attribute vec2 aTexCoord;
varying vec2 vUv;
void main() {
  vUv = aTexCoord;
  gl_Position = vec4(aPosition, 0.0, 1.0);
})";

inline constexpr const char* kWaterVideoFragment = R"(
precision mediump float;
varying vec2 vUv;
uniform sampler2D uSource;
uniform sampler2D uMask;
uniform sampler2D uMotion;
uniform float uStrength;
void main() {
  vec4 m = texture2D(uMask, vUv);
  float alpha = m.r;
  vec3 colour = mix(texture2D(uSource, vUv).rgb, texture2D(uMotion, vUv).rgb, clamp(m.g * uStrength, 0.0, 1.0));
  gl_FragColor = vec4(colour * alpha, alpha);
})";

// Signed light in roughly linear space: crests brighten and troughs darken by the same energy,
// so the basin as a whole does not pulse; only reflections (bright pixels) take the light.
inline constexpr const char* kWaterShimmerFragment = R"(
precision highp float;
varying vec2 vUv;
uniform sampler2D uSource;
uniform sampler2D uMask;
uniform sampler2D uNoise;
uniform vec2 uSourceTexel;
uniform vec2 uPatternScale;
uniform vec2 uPhaseA;
uniform vec2 uPhaseB;
uniform vec2 uDisplacePx;
uniform float uShimmer;
uniform float uGlint;
void main() {
  vec4 m = texture2D(uMask, vUv);
  float alpha = m.r;
  float influence = m.g;
  vec4 a = texture2D(uNoise, fract(vUv * uPatternScale + uPhaseA));
  vec4 b = texture2D(uNoise, fract(vUv * uPatternScale + uPhaseB));
  float irregular = 0.5 * ((a.r - b.g) + (a.g - b.r));
  float tau = 6.283185;
  float basinPhase = vUv.x >= 0.505 ? 1.83 : 0.0;
  float waveA = sin(tau * (8.2 * vUv.y + 0.34 * vUv.x + uPhaseA.y) + basinPhase);
  float waveB = sin(tau * (13.7 * vUv.y - 0.22 * vUv.x - uPhaseB.y) + 0.71 * basinPhase);
  float waveC = sin(tau * (20.5 * vUv.y + 0.51 * vUv.x + uPhaseB.x) + 1.19 * basinPhase);
  float bands = 0.56 * waveA + 0.29 * waveB + 0.15 * waveC;
  float bend = 0.78 * bands + 0.22 * irregular;
  vec2 offsetPx = uDisplacePx * vec2(0.12 * irregular, 0.88 * bend) * influence;
  vec2 halfTexel = 0.5 * uSourceTexel;
  vec2 sourceUv = clamp(vUv + offsetPx * uSourceTexel, halfTexel, vec2(1.0) - halfTexel);
  vec3 source = texture2D(uSource, sourceUv).rgb;
  float luma = dot(source, vec3(0.2126, 0.7152, 0.0722));
  float reflectionGate = smoothstep(0.06, 0.40, luma);
  float strokes = sign(bands) * pow(abs(bands), 1.18);
  float crestTrough = strokes * (0.82 + 0.18 * (a.b + b.a - 1.0));
  float lightDelta = (uShimmer * crestTrough + uGlint * irregular) * reflectionGate * influence;
  vec3 linearSource = pow(max(source, 0.0), vec3(2.2));
  vec3 dusk = mix(source, vec3(0.588, 0.451, 0.686), 0.14);
  vec3 linearDusk = pow(max(dusk, 0.0), vec3(2.2));
  vec3 linearColour = clamp(linearSource + lightDelta * linearDusk, 0.0, 1.0);
  vec3 colour = pow(linearColour, vec3(1.0 / 2.2));
  gl_FragColor = vec4(colour * alpha, alpha);
})";

}  // namespace lanternby::room
