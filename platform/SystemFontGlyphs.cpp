#include "SystemFontGlyphs.h"

#include "DiskLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sonaplex::platform
{
namespace
{
    using Key = std::pair<juce::juce_wchar, bool>; // character, bold

    constexpr int faceShift = 21;
    constexpr int maxFaces = (SystemFontGlyphs::boxGlyph >> faceShift) - 1;

    struct OpenFace
    {
        FT_Face face = nullptr;
        bool isBold = false;
    };

    // What the look thread alone touches: fontconfig's own configuration (never the process's
    // current one, which belongs to whoever else in the process uses fontconfig), the FreeType
    // library and the faces opened so far. Looks share a lane, so one runs at a time.
    struct Machine
    {
        FcConfig* config = nullptr;
        bool isConfigTried = false;
        FT_Library library = nullptr;
        std::vector<OpenFace> faces;
    };

    struct Found
    {
        SystemFontGlyphs::Glyph glyph;
        juce::Path outline;
    };

    // Never destroyed: a look stuck on a stalled home still holds it after JUCE's shutdown, or
    // while the process's statics go.
    struct State
    {
        std::mutex lock;
        std::map<Key, SystemFontGlyphs::Glyph> found;
        std::set<Key> wanted;
        std::unordered_map<int, juce::Path> outlines;
        bool isLookPosted = false;
        bool isAnswerPending = false;
        bool isLetGoAtShutdown = false;
        Machine machine; // the look thread's
    };

    State& getState()
    {
        static auto* state = new State();
        return *state;
    }

    DiskLook::Lane getLane()
    {
        static const auto lane = DiskLook::getLane ("system fonts");
        return lane;
    }

    // Outlines as JUCE's own FreeType faces give them: a font of height 1 (ascender less
    // descender), y downwards.
    struct OutlineWriter
    {
        juce::Path& path;
        float scale;

        juce::Point<float> at (const FT_Vector* v) const { return {(float) v->x * scale, -(float) v->y * scale}; }

        static int moveTo (const FT_Vector* to, void* user)
        {
            auto& w = *static_cast<OutlineWriter*> (user);
            if (!w.path.isEmpty())
                w.path.closeSubPath();
            w.path.startNewSubPath (w.at (to));
            return 0;
        }

        static int lineTo (const FT_Vector* to, void* user)
        {
            auto& w = *static_cast<OutlineWriter*> (user);
            w.path.lineTo (w.at (to));
            return 0;
        }

        static int conicTo (const FT_Vector* control, const FT_Vector* to, void* user)
        {
            auto& w = *static_cast<OutlineWriter*> (user);
            w.path.quadraticTo (w.at (control), w.at (to));
            return 0;
        }

        static int cubicTo (const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
        {
            auto& w = *static_cast<OutlineWriter*> (user);
            w.path.cubicTo (w.at (control1), w.at (control2), w.at (to));
            return 0;
        }
    };

    std::optional<Found> readGlyph (const OpenFace& open, int faceNumber, juce::juce_wchar character)
    {
        const auto face = open.face;
        const auto index = FT_Get_Char_Index (face, (FT_ULong) character);
        const auto height = (float) (face->ascender - face->descender);

        if (index == 0 || index >= (1u << faceShift) || height <= 0.0f
            || FT_Load_Glyph (face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) != 0
            || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return std::nullopt;

        Found found;
        OutlineWriter writer{found.outline, 1.0f / height};
        FT_Outline_Funcs funcs{};
        funcs.move_to = &OutlineWriter::moveTo;
        funcs.line_to = &OutlineWriter::lineTo;
        funcs.conic_to = &OutlineWriter::conicTo;
        funcs.cubic_to = &OutlineWriter::cubicTo;

        if (FT_Outline_Decompose (&face->glyph->outline, &funcs, &writer) != 0)
            return std::nullopt;

        if (!found.outline.isEmpty())
            found.outline.closeSubPath();

        found.glyph.number = ((faceNumber + 1) << faceShift) | (int) index;
        found.glyph.advance = (float) face->glyph->metrics.horiAdvance / height;
        return found;
    }

    // fontconfig's faces for a sans-serif of that weight that has the character, best first (the
    // user's language and configuration weigh in); the first one FreeType opens and that maps it.
    std::optional<Found> openFaceFor (Machine& machine, juce::juce_wchar character, bool isBold)
    {
        if ((int) machine.faces.size() >= maxFaces)
            return std::nullopt;

        auto* pattern = FcPatternCreate();
        auto* wanted = FcCharSetCreate();
        FcCharSetAddChar (wanted, (FcChar32) character);
        FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
        FcPatternAddInteger (pattern, FC_WEIGHT, isBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
        FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute (machine.config, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);

        FcResult result = FcResultNoMatch;
        auto* sorted = FcFontSort (machine.config, pattern, FcFalse, nullptr, &result);
        std::optional<Found> found;

        for (int i = 0; sorted != nullptr && i < sorted->nfont && !found.has_value(); ++i)
        {
            const auto* candidate = sorted->fonts[i];
            FcCharSet* charset = nullptr;
            FcChar8* file = nullptr;
            int index = 0;
            FcBool scalable = FcFalse;

            if (FcPatternGetCharSet (candidate, FC_CHARSET, 0, &charset) != FcResultMatch
                || !FcCharSetHasChar (charset, (FcChar32) character)
                || FcPatternGetString (candidate, FC_FILE, 0, &file) != FcResultMatch
                || (FcPatternGetBool (candidate, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable))
                continue;

            FcPatternGetInteger (candidate, FC_INDEX, 0, &index);
            OpenFace open{nullptr, isBold};

            if (FT_New_Face (machine.library, reinterpret_cast<const char*> (file), index, &open.face) != 0)
                continue;

            if (FT_Select_Charmap (open.face, FT_ENCODING_UNICODE) == 0)
            {
                found = readGlyph (open, (int) machine.faces.size(), character);

                if (found.has_value())
                {
                    machine.faces.push_back (open);
                    break;
                }
            }

            FT_Done_Face (open.face);
        }

        if (sorted != nullptr)
            FcFontSetDestroy (sorted);

        FcCharSetDestroy (wanted);
        FcPatternDestroy (pattern);
        return found;
    }

    std::optional<Found> lookFor (Machine& machine, juce::juce_wchar character, bool isBold)
    {
        // A face already open keeps a run of its script in one face.
        for (size_t i = 0; i < machine.faces.size(); ++i)
            if (machine.faces[i].isBold == isBold)
                if (auto found = readGlyph (machine.faces[i], (int) i, character))
                    return found;

        if (!machine.isConfigTried)
        {
            machine.isConfigTried = true;
            // fontconfig's scan of the folders its configuration names, the home's among them.
            machine.config = FcInitLoadConfigAndFonts();

            if (FT_Init_FreeType (&machine.library) != 0)
                machine.library = nullptr;
        }

        if (machine.config == nullptr || machine.library == nullptr)
            return std::nullopt;

        return openFaceFor (machine, character, isBold);
    }

    // Message thread only, as the listeners. Never destroyed, as the state.
    juce::ListenerList<SystemFontGlyphs::Listener>& getListeners()
    {
        static auto* listeners = new juce::ListenerList<SystemFontGlyphs::Listener>();
        return *listeners;
    }

    void findTextEditors (juce::Component& component, juce::Array<juce::Component::SafePointer<juce::TextEditor>>& found)
    {
        if (auto* editor = dynamic_cast<juce::TextEditor*> (&component))
            found.add (editor);

        for (auto* child : component.getChildren())
            findTextEditors (*child, found);
    }

    // JUCE's text editors keep their text's measured extent (what they scroll over, where the
    // caret shows) until resized. Gathered first: one laid out again may delete another.
    void layOutTextEditorsAgain()
    {
        auto& desktop = juce::Desktop::getInstance();
        juce::Array<juce::Component::SafePointer<juce::TextEditor>> found;

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* component = desktop.getComponent (i))
                findTextEditors (*component, found);

        for (auto& editor : found)
            if (editor != nullptr)
                editor->resized();
    }

    void repaintTheDesktop()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* component = desktop.getComponent (i))
                component->repaint();
    }

    DiskLook::Answer look();

    // At JUCE's shutdown (the last instance gone, the program's end), the faces and fontconfig's
    // configuration go with the looks that alone used them, unless one of the lane is left
    // behind stuck on a stalled home: it still uses them, and keeps the module loaded. Reads
    // nothing: FreeType maps a face's file and closes it at once, fontconfig maps its caches.
    void letTheMachineGo()
    {
        auto& state = getState();
        const std::lock_guard<std::mutex> guard (state.lock);

        if (DiskLook::getLaneState (getLane()).numWaiting > 0)
            return;

        auto& machine = state.machine;

        for (const auto& open : machine.faces)
            FT_Done_Face (open.face);

        if (machine.library != nullptr)
            FT_Done_FreeType (machine.library);

        if (machine.config != nullptr)
            FcConfigDestroy (machine.config);

        machine = Machine{};
        // A glyph's number names its face by the order of opening, which begins anew; the
        // looks the shutdown dropped are asked again.
        state.found.clear();
        state.outlines.clear();
        state.wanted.clear();
        state.isLookPosted = false;
        state.isAnswerPending = false;
    }

    void postLook() // with the lock held
    {
        auto& state = getState();

        if (!state.isLetGoAtShutdown)
        {
            state.isLetGoAtShutdown = true;
            DiskLook::atEveryShutdown (&letTheMachineGo);
        }

        state.isLookPosted = true;
        state.isAnswerPending = true;
        DiskLook::post (getLane(), &look);
    }

    DiskLook::Answer look()
    {
        auto& state = getState();
        std::set<Key> keys;
        {
            const std::lock_guard<std::mutex> guard (state.lock);
            keys = state.wanted;
        }

        std::vector<std::pair<Key, std::optional<Found>>> results;

        for (const auto& key : keys)
            results.emplace_back (key, lookFor (state.machine, key.first, key.second));

        {
            const std::lock_guard<std::mutex> guard (state.lock);

            for (auto& [key, found] : results)
            {
                state.wanted.erase (key);

                if (found.has_value())
                {
                    state.outlines.emplace (found->glyph.number, std::move (found->outline));
                    state.found[key] = found->glyph;
                }
                else
                {
                    state.found[key] = {SystemFontGlyphs::boxGlyph, 0.0f};
                }
            }

            if (state.wanted.empty())
                state.isLookPosted = false;
            else
                postLook();
        }

        return []
        {
            auto& state = getState();
            {
                const std::lock_guard<std::mutex> guard (state.lock);
                state.isAnswerPending = state.isLookPosted;
            }
            getListeners().call ([] (SystemFontGlyphs::Listener& listener)
                                 { listener.machineGlyphsCame(); });
            layOutTextEditorsAgain();
            repaintTheDesktop();
        };
    }

    // An outlined box on the baseline, as tall as a capital, in place of the character.
    const juce::Path& getBox()
    {
        static const auto box = []
        {
            juce::Path path;
            path.setUsingNonZeroWinding (false);
            path.addRectangle (0.08f, -0.62f, 0.44f, 0.62f);
            path.addRectangle (0.13f, -0.57f, 0.34f, 0.52f);
            return path;
        }();
        return box;
    }

    constexpr float boxAdvance = 0.6f;
} // namespace

SystemFontGlyphs::Glyph SystemFontGlyphs::find (juce::juce_wchar character, bool isBold)
{
    auto& state = getState();
    const std::lock_guard<std::mutex> guard (state.lock);
    const Key key{character, isBold};

    if (const auto known = state.found.find (key); known != state.found.end())
        return known->second.number == boxGlyph ? Glyph{boxGlyph, boxAdvance} : known->second;

    if (state.wanted.insert (key).second && !state.isLookPosted)
        postLook();

    return {boxGlyph, boxAdvance};
}

bool SystemFontGlyphs::getOutline (int glyphNumber, juce::Path& outline)
{
    if (glyphNumber == boxGlyph)
    {
        outline = getBox();
        return true;
    }

    auto& state = getState();
    const std::lock_guard<std::mutex> guard (state.lock);

    if (const auto known = state.outlines.find (glyphNumber); known != state.outlines.end())
    {
        outline = known->second;
        return true;
    }

    return false;
}

SystemFontGlyphs::Listener::Listener()
{
    JUCE_ASSERT_MESSAGE_THREAD
    getListeners().add (this);
}

SystemFontGlyphs::Listener::~Listener()
{
    JUCE_ASSERT_MESSAGE_THREAD
    getListeners().remove (this);
}

bool SystemFontGlyphs::isSettled()
{
    auto& state = getState();
    const std::lock_guard<std::mutex> guard (state.lock);
    return state.wanted.empty() && !state.isLookPosted && !state.isAnswerPending;
}
} // namespace sonaplex::platform
