#version 130
// Seal. u[0] width, u[1] height, u[2] invert (1.0 / 0.0), u[3] threshold (0 to 255),
// u[4] neighbours of a pixel (8.0); u[5] to u[8] unused.
// Ink as in black and white; then a pixel is ink when more than half of the u[4] + 1 pixels of its
// 3 x 3 neighbourhood are, which drops specks and fills pinholes so a stamp comes out as solid
// areas. Edge pixels repeat the nearest row or column; transparent pixels are never ink.
uniform float u[9];
uniform sampler2D picture;
out vec4 fragColor;

bool ink(ivec2 at, int limit, bool invert) {
    ivec4 p = ivec4(round(texelFetch(picture, at, 0) * 255.0));
    if (p.a == 0) return false;
    int scaled = (299 * p.r + 587 * p.g + 114 * p.b) * p.a + 255000 * (255 - p.a);
    return (scaled < limit) != invert;
}

void main() {
    ivec2 here = ivec2(gl_FragCoord.xy);
    if (texelFetch(picture, here, 0).a == 0.0) {
        fragColor = vec4(0.0);
        return;
    }
    ivec2 last = ivec2(int(u[0]) - 1, int(u[1]) - 1);
    int limit = int(ceil(clamp(u[3], -1.0, 256.0) * 255000.0));
    bool invert = u[2] != 0.0;
    int count = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (ink(clamp(here + ivec2(dx, dy), ivec2(0), last), limit, invert)) ++count;
        }
    }
    int majority = int(u[4]) / 2 + 1;
    fragColor = vec4(0.0, 0.0, 0.0, count >= majority ? 1.0 : 0.0);
}
