#version 130
// Grey. u[0] width, u[1] height, u[2] invert (1.0 / 0.0), u[3] contrast, u[4] brightness,
// u[5] bits per channel (8.0: the top value is 255); u[6] to u[9] unused.
// A pixel's lightness is laid over white paper, so a half-transparent dark pixel reads as mid-grey:
// in whole numbers, (299 R + 587 G + 114 B) A + 255000 (255 - A) is that lightness times 255000.
// Transparent input stays transparent, and so does full white, which the engraver leaves empty.
uniform float u[10];
uniform sampler2D picture;
out vec4 fragColor;

void main() {
    ivec4 p = ivec4(round(texelFetch(picture, ivec2(gl_FragCoord.xy), 0) * 255.0));
    if (p.a == 0) {
        fragColor = vec4(0.0);
        return;
    }
    int scaled = (299 * p.r + 587 * p.g + 114 * p.b) * p.a + 255000 * (255 - p.a);
    float lightness = float(scaled) / 255000.0;
    float top = exp2(u[5]) - 1.0;
    float v = clamp(floor(lightness * (1.0 + u[3]) + u[4] * top + 0.5), 0.0, top);
    if (u[2] != 0.0) v = top - v;
    fragColor = v >= top ? vec4(0.0) : vec4(vec3(v / 255.0), 1.0);
}
