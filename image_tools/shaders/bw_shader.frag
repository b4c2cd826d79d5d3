#version 130
// Black and white. u[0] width, u[1] height, u[2] invert (1.0 / 0.0), u[3] threshold (0 to 255);
// u[4] to u[8] unused here.
// Ink is a pixel lighter than nothing and darker than the threshold, its lightness laid over white
// paper and compared in whole numbers (lightness times 255000), so a pixel right at the threshold
// gives the same answer on every processor. Ink is opaque black, the rest transparent.
uniform float u[9];
uniform sampler2D picture;
out vec4 fragColor;

void main() {
    ivec4 p = ivec4(round(texelFetch(picture, ivec2(gl_FragCoord.xy), 0) * 255.0));
    int scaled = (299 * p.r + 587 * p.g + 114 * p.b) * p.a + 255000 * (255 - p.a);
    int limit = int(ceil(clamp(u[3], -1.0, 256.0) * 255000.0));
    bool ink = p.a != 0 && ((scaled < limit) != (u[2] != 0.0));
    fragColor = vec4(0.0, 0.0, 0.0, ink ? 1.0 : 0.0);
}
