/*
 * Turns a table of named recipes, each a handful of tone settings, into colour matrices ready to
 * be applied to pixels. Each recipe is folded into a single matrix, so a filter costs one matrix
 * pass however many settings it uses. The list is built on first use and shared afterwards.
 */
#include "shared/widgets/image_editor/filter_presets.h"

namespace velora {

namespace {

// A filter as a few tone moves; every field at its default changes nothing.
struct Recipe {
    // Plain Latin-1 text; it is converted as such when the list is built.
    const char* name;
    float saturation = 1;  // 0: grey
    float contrast = 1;
    // On a scale where 1 is the full channel range, so 0.05 adds about 13 of 255 levels.
    float brightness = 0;  // added to every channel
    float warmth = 0;      // +: towards amber, -: towards blue
    float tint = 0;        // +: towards magenta, -: towards green
    float fade = 0;        // lifts the shadows
    float sepia = 0;
};

// Each new factor is multiplied on the left and so acts on the result of the earlier ones: sepia
// comes first and brightness last. Swapping steps changes the look, for instance whether contrast
// also stretches the brightness offset.
ColorMatrix matrixOf(const Recipe& r) {
    ColorMatrix m = ColorMatrix::sepia(r.sepia);
    m = ColorMatrix::saturation(r.saturation) * m;
    // Green moves against red and blue: a tint of 0.10 gives gains of 1.01, 0.985 and 1.01.
    m = ColorMatrix::gains(1 + 0.10F * r.tint, 1 - 0.15F * r.tint, 1 + 0.10F * r.tint) * m;
    // Red and blue move in opposite directions while green hardly changes: a warmth of 0.40 gives
    // 1.10, 1.012 and 0.90.
    m = ColorMatrix::gains(1 + 0.25F * r.warmth, 1 + 0.03F * r.warmth, 1 - 0.25F * r.warmth) * m;
    // Squeezes the tones towards 0.6, which itself stays put. With a fade of 0.20 black rises to
    // 0.12 and white sinks to 0.92.
    m = ColorMatrix::contrast(1 - r.fade, 0.6F) * m;
    m = ColorMatrix::contrast(r.contrast) * m;
    return ColorMatrix::offset(r.brightness) * m;
}

// clang-format off
// name, saturation, contrast, brightness, warmth, tint, fade, sepia
const Recipe kRecipes[] = {
    {"AddictiveBlue", 1.10F, 1.05F,  0.00F, -0.45F,  0.00F, 0.00F, 0.00F},
    {"AddictiveRed",  1.15F, 1.05F,  0.00F,  0.30F,  0.15F, 0.00F, 0.00F},
    {"Aden",          0.85F, 0.95F,  0.03F,  0.00F,  0.06F, 0.20F, 0.00F},
    {"Amaro",         1.10F, 1.10F,  0.05F,  0.00F,  0.00F, 0.10F, 0.00F},
    {"Ashby",         1.00F, 1.05F,  0.05F,  0.00F,  0.00F, 0.00F, 0.25F},
    {"Brannan",       0.90F, 1.20F,  0.00F,  0.00F,  0.00F, 0.00F, 0.30F},
    {"Brooklyn",      1.00F, 0.90F,  0.05F,  0.00F, -0.06F, 0.20F, 0.00F},
    {"Charmes",       1.15F, 1.10F,  0.00F,  0.20F,  0.00F, 0.00F, 0.00F},
    {"Clarendon",     1.25F, 1.25F,  0.00F, -0.10F,  0.00F, 0.00F, 0.00F},
    {"Crema",         0.85F, 1.00F,  0.00F,  0.10F,  0.00F, 0.15F, 0.00F},
    {"Dogpatch",      0.90F, 1.30F,  0.05F,  0.00F,  0.00F, 0.00F, 0.00F},
    {"Earlybird",     1.00F, 0.95F,  0.00F,  0.20F,  0.00F, 0.10F, 0.20F},
    {"1977",          1.20F, 1.00F,  0.05F,  0.00F,  0.12F, 0.10F, 0.00F},
    {"Gingham",       0.85F, 1.00F,  0.05F,  0.00F,  0.00F, 0.25F, 0.00F},
    {"Ginza",         1.10F, 1.00F,  0.06F,  0.15F,  0.00F, 0.00F, 0.00F},
    {"Hefe",          1.25F, 1.30F,  0.00F,  0.15F,  0.00F, 0.00F, 0.00F},
    {"Helena",        1.00F, 1.10F,  0.00F,  0.10F, -0.06F, 0.00F, 0.00F},
    {"Hudson",        1.00F, 1.15F,  0.05F, -0.25F,  0.00F, 0.00F, 0.00F},
    {"Inkwell",       0.00F, 1.10F,  0.00F,  0.00F,  0.00F, 0.00F, 0.00F},
    {"Juno",          1.30F, 1.10F,  0.00F,  0.10F,  0.00F, 0.00F, 0.00F},
    {"Kelvin",        1.20F, 1.00F,  0.00F,  0.45F,  0.00F, 0.00F, 0.00F},
    {"Lark",          0.85F, 1.00F,  0.08F, -0.10F,  0.00F, 0.00F, 0.00F},
    {"Lo-Fi",         1.35F, 1.40F,  0.00F,  0.00F,  0.00F, 0.00F, 0.00F},
    {"Ludwig",        0.90F, 1.05F,  0.03F,  0.05F,  0.00F, 0.00F, 0.00F},
    {"Maven",         0.85F, 1.00F,  0.00F,  0.00F, -0.08F, 0.00F, 0.15F},
    {"Mayfair",       1.10F, 1.10F,  0.00F,  0.12F,  0.04F, 0.00F, 0.00F},
    {"Moon",          0.00F, 1.10F,  0.08F,  0.00F,  0.00F, 0.00F, 0.00F},
    {"Nashville",     1.00F, 1.15F,  0.00F,  0.15F,  0.10F, 0.00F, 0.20F},
    {"Perpetua",      1.00F, 1.00F,  0.04F, -0.08F, -0.08F, 0.00F, 0.00F},
    {"Reyes",         1.00F, 0.85F,  0.08F,  0.00F,  0.00F, 0.30F, 0.20F},
    {"Rise",          1.00F, 1.00F,  0.06F,  0.15F,  0.00F, 0.10F, 0.00F},
    {"Sierra",        1.00F, 0.90F,  0.00F,  0.00F,  0.00F, 0.20F, 0.15F},
    {"Skyline",       1.20F, 1.10F,  0.05F, -0.05F,  0.00F, 0.00F, 0.00F},
    {"Slumber",       0.70F, 1.00F, -0.03F,  0.10F,  0.00F, 0.15F, 0.00F},
    {"Stinson",       0.90F, 0.90F,  0.06F,  0.00F,  0.00F, 0.12F, 0.00F},
    {"Sutro",         0.80F, 1.10F, -0.06F,  0.00F,  0.00F, 0.00F, 0.30F},
    {"Toaster",       1.00F, 1.30F, -0.04F,  0.40F,  0.00F, 0.00F, 0.00F},
    {"Valencia",      1.00F, 1.08F,  0.03F,  0.12F,  0.00F, 0.00F, 0.10F},
    {"Vesper",        0.80F, 1.05F,  0.00F,  0.10F, -0.03F, 0.05F, 0.00F},
    {"Walden",        1.30F, 1.00F,  0.08F,  0.05F,  0.00F, 0.00F, 0.20F},
    {"Willow",        0.10F, 1.00F,  0.03F,  0.00F,  0.00F, 0.10F, 0.15F},
    {"X-Pro II",      1.25F, 1.35F,  0.00F,  0.00F,  0.00F, 0.00F, 0.15F},
};
// clang-format on

}  // namespace

const QList<FilterPreset>& filterPresets() {
    // Initialised once, so the returned reference stays valid until the program ends.
    static const QList<FilterPreset> presets = [] {
        QList<FilterPreset> list;
        // The order of the table matters beyond display: colourMatrix picks a filter by its place
        // here plus one, so inserting or moving a row changes what an existing filter number
        // means.
        for (const Recipe& recipe : kRecipes) list.append({QString::fromLatin1(recipe.name), matrixOf(recipe)});
        return list;
    }();
    return presets;
}

}  // namespace velora
