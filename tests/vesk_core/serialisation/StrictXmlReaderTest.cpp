/*
 * Pins which XML texts and files the strict reader accepts, and which problem it reports, at which
 * byte offset, for the others. The accepted shape is narrow: elements with double-quoted
 * attributes and an optional declaration, without comments, character data or document types. A
 * large table covers the text check, then random trees make sure that all the framework's writer
 * produces still passes, and the last tests cover size limits, special files and the path from a
 * file to an element. The small helpers at the top build deep texts and turn problems into words.
 */
#include <vesk_core/serialisation/StrictXmlReader.h>

#include <TestEnvironment.h>
#include <Watchdog.h>
#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>

#include <sys/stat.h>

namespace
{
using vesk::StrictXmlReader;
using Problem = StrictXmlReader::Problem;

// Problems are compared by these words, so a failing test prints a name and not a number. The
// switch has no default, which lets compilers warn when a new enumerator lacks a case.
const char* name (Problem p)
{
    switch (p)
    {
        case Problem::none:
            return "none";
        case Problem::notRegularFile:
            return "notRegularFile";
        case Problem::unreadable:
            return "unreadable";
        case Problem::tooLarge:
            return "tooLarge";
        case Problem::empty:
            return "empty";
        case Problem::binary:
            return "binary";
        case Problem::notUtf8:
            return "notUtf8";
        case Problem::documentType:
            return "documentType";
        case Problem::processingInstruction:
            return "processingInstruction";
        case Problem::unsupportedMarkup:
            return "unsupportedMarkup";
        case Problem::tooDeep:
            return "tooDeep";
        case Problem::malformed:
            return "malformed";
    }

    return "?";
}

// Passes the size along with the data, so zero bytes inside the text are checked too and do not
// end it early. The default depth of 200 is the limit that the nesting cases in the table rely on.
StrictXmlReader::Finding check (const std::string& text, int depth = 200)
{
    return StrictXmlReader::checkText (text.data(), text.size(), depth);
}

// Gives balanced tags of three and four bytes: nested (2) is "<a><a></a></a>". The nth opening tag
// therefore starts at byte 3 * (n - 1).
std::string nested (int depth)
{
    std::string text;

    for (int i = 0; i < depth; ++i)
        text += "<a>";

    for (int i = 0; i < depth; ++i)
        text += "</a>";

    return text;
}

TEST (StrictXmlReader, AcceptsOnlyTheWrittenShapeAndNamesWhatElseItFound)
{
    // The offset counts bytes from 0 and points to where the offending construct starts, not to
    // where the reader gave up. Texts that pass, and those that are empty, give 0.
    struct Case
    {
        std::string text;
        Problem expected;
        size_t offset;
    };

    const auto declaration = std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n");

    // With a limit of 200, the 201st opening tag is the first one too many and starts at 200 * 3 =
    // 600. The plain declaration is 21 bytes long, hence the 21 for what follows it. Element names
    // such as "0" are accepted although standard XML forbids a leading digit, because trees here
    // use them. &#1114111; is the highest code point, 0x10FFFF, and &#x110000; is one past it.
    // Texts with zero bytes need an explicit length, or the string would end at the first zero.
    const Case cases[] = {
        {"<current><params/></current>", Problem::none, 0},
        {declaration + "<current>\r\n  <params>\r\n    <0><value value=\"0.5\"/></0>\r\n  </params>\r\n</current>\r\n", Problem::none, 0},
        {"<current a=\"x &amp; y&#10;&#x41;&lt;&gt;&quot;&apos;&#1114111;\"/>", Problem::none, 0},
        {"<c-1 x.y=\"\" n:s=\"1\" _u=\"caf\xc3\xa9\"/>", Problem::none, 0},
        {std::string ("<config/>\0\0", 11), Problem::none, 0}, // the binary wrapper's terminating zero
        {nested (200), Problem::none, 0},
        {nested (201), Problem::tooDeep, 600},
        {"", Problem::empty, 0},
        {" \r\n\t ", Problem::empty, 0},
        {std::string ("<a>\0</a>", 8), Problem::binary, 3},
        {"<a b=\"\xff\"/>", Problem::notUtf8, 6},
        {"<a b=\"\xc0\xaf\"/>", Problem::notUtf8, 6},         // overlong '/'
        {"<a b=\"\xed\xa0\x80\"/>", Problem::notUtf8, 6},     // a surrogate
        {"<a b=\"\xf4\x90\x80\x80\"/>", Problem::notUtf8, 6}, // past U+10FFFF
        {"<a b=\"\xe2\x82\"/>", Problem::notUtf8, 6},         // cut short
        {"<!DOCTYPE x><current/>", Problem::documentType, 0},
        {"<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY a \"aa\">]><c x=\"&a;\"/>", Problem::documentType, 21},
        {"<current><!ENTITY a \"b\"></current>", Problem::documentType, 9},
        {"<current><?brary><params/></current>", Problem::processingInstruction, 9},
        {"<?xml-stylesheet href=\"x\"?><a/>", Problem::processingInstruction, 0},
        {"<a/><?pi?>", Problem::processingInstruction, 4},
        {"<current><!-- note --></current>", Problem::unsupportedMarkup, 9},
        {"<current><![CDATA[ x ]]></current>", Problem::unsupportedMarkup, 9},
        {"<current a='1'/>", Problem::unsupportedMarkup, 11},
        {"<current>text</current>", Problem::unsupportedMarkup, 9},
        {"<current a=\"&bogus;\"/>", Problem::malformed, 12},
        {"<current a=\"&AMP;\"/>", Problem::malformed, 12},
        {"<current a=\"&#0;\"/>", Problem::malformed, 12},
        {"<current a=\"&#xD800;\"/>", Problem::malformed, 12},
        {"<current a=\"&#x110000;\"/>", Problem::malformed, 12},
        {"<current a=\"&#99999999;\"/>", Problem::malformed, 12},
        {"<current a=\"&#;\"/>", Problem::malformed, 12},
        {"<current a=\"&amp\"/>", Problem::malformed, 12},
        {"<current a=\"<\"/>", Problem::malformed, 12},
        {"<current a=1/>", Problem::malformed, 11},
        {"<current a/>", Problem::malformed, 9},
        {"<current a=\"1/>", Problem::malformed, 11},
        {"<a></b>", Problem::malformed, 3},
        {"<a/><b/>", Problem::malformed, 4},
        {"<a/>text", Problem::malformed, 4},
        {"<a>", Problem::malformed, 3},
        {"<a", Problem::malformed, 0},
        {"<a /", Problem::malformed, 3},
        {"<>", Problem::malformed, 0},
        {"< a/>", Problem::malformed, 0},
        {"<a>< b/></a>", Problem::malformed, 3},
        {"just some words", Problem::malformed, 0},
        {"<?xml version=\"1.0\"?>", Problem::malformed, 21},
        {"<?xml version=\"1.0\"", Problem::malformed, 0},
        {"<?xml <a/>?><a/>", Problem::malformed, 6},
    };

    for (const auto& c : cases)
    {
        const auto finding = check (c.text);
        // Cuts the text to 60 bytes for the message, since the nested cases run to 7 * 201 = 1407
        // bytes.
        const auto shown = juce::String::fromUTF8 (c.text.data(), (int) std::min<size_t> (c.text.size(), 60)).replace ("\r\n", " ");
        EXPECT_STREQ (name (finding.problem), name (c.expected)) << shown << ": " << finding.describe();
        EXPECT_EQ (finding.offset, c.offset) << shown << ": " << finding.describe();
    }
}

TEST (StrictXmlReader, FindingsReadAsSentences)
{
    // "<current>" takes 9 bytes, so the comment starts at byte 9.
    EXPECT_EQ (check ("<current><!-- x --></current>").describe(), "it holds a comment at byte 9");
    EXPECT_EQ (check ("<a></b>").describe(), "it is not well-formed XML: a closing tag that matches no open element at byte 3");
    // The depth message gives the limit that was passed in, 2, and neither the depth found nor an
    // offset.
    EXPECT_EQ (check (nested (3), 2).describe(), "its elements nest more than 2 levels deep");
    EXPECT_EQ (check ("<a b=\"\xff\"/>").describe(), "it is not UTF-8 text (at byte 6)");

    juce::String text;
    // /dev/null exists but is not a regular file, while the next path does not exist. Both are
    // refused without reading, and the wording tells them apart.
    EXPECT_EQ (StrictXmlReader::readTextFile (juce::File ("/dev/null"), 100, text).describe(), "it is a pipe, socket or device, not a regular file");
    EXPECT_EQ (StrictXmlReader::readTextFile (juce::File ("/nonexistent/settings.dat"), 100, text).describe(), "it is missing");
}

// Whatever the framework's writer produces must read back as it was written: every character
// a property can hold (escaped or raw), every kind of name the store uses, deep trees.
TEST (StrictXmlReader, EverythingTheWriterWritesReadsBackEqual)
{
    // A fixed seed makes each run produce the same trees, and the failure messages print it.
    const auto seed = 4711u;
    std::mt19937 random (seed);

    juce::ValueTree root ("current");
    juce::String everyAscii;

    // Starts at 1 because a zero would end the string. The range includes the control characters,
    // which have to survive the trip as well.
    for (juce::juce_wchar c = 1; c < 128; ++c)
        everyAscii << juce::String::charToString (c);

    root.setProperty ("ascii", everyAscii, nullptr);
    // The literal "&amp;" must come back as five characters and not be reduced to a single
    // ampersand.
    root.setProperty ("quotes", "\"'&<>&amp;", nullptr);

    auto node = root;

    // With the root this makes 151 nested elements, which the default limits must admit.
    for (int level = 0; level < 150; ++level)
    {
        // Alternates between names that are bare numbers, such as "0", and names such as
        // "level_1", so both kinds appear in one tree.
        juce::ValueTree child (level % 2 == 0 ? juce::Identifier (juce::String (level)) : juce::Identifier ("level_" + juce::String (level)));
        juce::String text;

        for (int k = 0; k < 8; ++k)
        {
            // Code points across the planes, skipping surrogates and zero.
            auto c = (juce::juce_wchar) (1 + random() % 0x10fffe);

            // Surrogates have no UTF-8 form of their own, so they are replaced by 0xe000, the
            // first code point behind their range.
            if (c >= 0xd800 && c <= 0xdfff)
                c = 0xe000;

            text << juce::String::charToString (c);
        }

        child.setProperty ("text", text, nullptr);
        // Dividing by 7 mostly gives long fractions, which puts the writer's number format to the
        // test.
        child.setProperty ("number", (double) random() / 7.0, nullptr);
        node.appendChild (child, nullptr);
        node = child;
    }

    const auto xml = root.createXml();
    ASSERT_NE (xml, nullptr);

    // The default form adds line breaks and indentation between the elements, the second keeps
    // everything on one line. The reader must treat both as the same tree.
    const juce::String writtenForms[] = {xml->toString(), xml->toString (juce::XmlElement::TextFormat().singleLine())};

    for (const auto& written : writtenForms)
    {
        const auto read = StrictXmlReader::parseText (written, {});
        ASSERT_TRUE (read.wasOk()) << "seed " << seed << ": " << read.finding.describe();
        EXPECT_TRUE (juce::ValueTree::fromXml (*read.element).isEquivalentTo (root)) << "seed " << seed;
    }
}

TEST (StrictXmlReader, ParsingRefusesTextPastTheLimitBeforeLookingAtIt)
{
    // The text is 11 + 2000 + 3 = 2014 bytes long, so it fits the first limit of 4096 and exceeds
    // the second of 1024. The other number in the braces is the depth limit.
    const std::string text = "<config a=\"" + std::string (2000, 'x') + "\"/>";
    EXPECT_TRUE (StrictXmlReader::parseText (text.data(), text.size(), {4096, 200}).wasOk());

    const auto refused = StrictXmlReader::parseText (text.data(), text.size(), {1024, 200});
    EXPECT_EQ (refused.finding.problem, Problem::tooLarge);
    EXPECT_EQ (refused.finding.describe(), "it is larger than 1024 bytes");
}

struct FileCase
{
    const char* label;
    // Creates the file, or only names it, inside the case's own folder and returns the path to
    // read.
    std::function<juce::File (const juce::File& folder)> make;
    Problem expected;
    // Has two meanings: the expected text when the read should succeed, otherwise the expected
    // "what" of the finding. Null means that this part is not compared.
    const char* textOrWhat;
};

TEST (StrictXmlReader, ReadsRegularFilesOnlyAndNeverWaitsOnSpecialOnes)
{
    // Writes raw bytes, so a byte-order mark or invalid UTF-8 reaches the disk unchanged.
    const auto writeBytes = [] (const juce::File& f, const std::string& bytes)
    {
        f.replaceWithData (bytes.data(), bytes.size());
        return f;
    };

    // Nothing opens this pipe for writing, so an ordinary blocking open for reading would wait for
    // good. The reader has to recognise the kind of file first.
    const auto fifo = [] (const juce::File& folder)
    {
        const auto f = folder.getChildFile ("pipe.preset");
        ::mkfifo (f.getFullPathName().toRawUTF8(), 0600);
        return f;
    };

    // The limit is inclusive: 4096 bytes pass and 4097 do not. A byte-order mark is stripped from
    // the text. An empty file is no problem at this level, although checkText reports empty text
    // as one, because readTextFile only fetches the text and leaves the markup unchecked.
    const FileCase cases[] = {
        {"plain", [&] (const juce::File& d)
         { return writeBytes (d.getChildFile ("a.xml"), "<a/>"); },
         Problem::none,
         "<a/>"},
        {"byte-order mark", [&] (const juce::File& d)
         { return writeBytes (d.getChildFile ("b.xml"), "\xef\xbb\xbf<b/>"); },
         Problem::none,
         "<b/>"},
        {"empty file", [] (const juce::File& d)
         {
             const auto f = d.getChildFile ("e.xml");
             f.create();
             return f; },
         Problem::none,
         ""},
        {"at the limit", [&] (const juce::File& d)
         { return writeBytes (d.getChildFile ("l.xml"), std::string (4096, ' ')); },
         Problem::none,
         nullptr},
        {"past the limit", [&] (const juce::File& d)
         { return writeBytes (d.getChildFile ("p.xml"), std::string (4097, ' ')); },
         Problem::tooLarge,
         "4096 bytes"},
        {"sparse and huge", [] (const juce::File& d)
         {
             const auto f = d.getChildFile ("huge.xml");
             f.create();
             // Gives the file a length of 16 GiB; where the file system supports sparse files, it
             // takes hardly any disk space. The size has to be refused before any memory is
             // reserved for it. The ull suffix is needed because shifting a 32-bit int by 34 is
             // undefined.
             std::filesystem::resize_file (f.getFullPathName().toStdString(), 1ull << 34);
             return f; },
         Problem::tooLarge,
         "4096 bytes"},
        {"zero byte", [&] (const juce::File& d)
         { return writeBytes (d.getChildFile ("z.xml"), std::string ("<a>\0</a>", 8)); },
         Problem::binary,
         nullptr},
        {"Latin-1", [&] (const juce::File& d)
         { return writeBytes (d.getChildFile ("l1.xml"), "<a b=\"caf\xe9\"/>"); },
         Problem::notUtf8,
         nullptr},
        {"missing", [] (const juce::File& d)
         { return d.getChildFile ("nothing.xml"); },
         Problem::notRegularFile,
         "missing"},
        {"folder", [] (const juce::File& d)
         {
             const auto f = d.getChildFile ("folder.xml");
             f.createDirectory();
             return f; },
         Problem::notRegularFile,
         "a folder"},
        {"named pipe", fifo, Problem::notRegularFile, "a pipe, socket or device"},
        {"link to a named pipe", [&] (const juce::File& d)
         {
             const auto link = d.getChildFile ("link.xml");
             // Creates the pipe first and then a link to it. The kind of the link's target
             // decides, so looking at the link alone would not be enough.
             fifo (d).createSymbolicLink (link, true);
             return link; },
         Problem::notRegularFile,
         "a pipe, socket or device"},
        {"device", [] (const juce::File&)
         { return juce::File ("/dev/zero"); },
         Problem::notRegularFile,
         "a pipe, socket or device"},
    };

    for (const auto& c : cases)
    {
        // A fresh folder for each case keeps files of the same name apart, such as the pipe that
        // two cases create.
        const sonaplex::test::ScopedTempFolder folder;
        const auto file = c.make (folder.get());
        // Starts with content, so the check below can tell whether a refused read clears the text
        // or leaves the old one standing.
        juce::String text = "left over";

        // A read that opened the pipe or the device would block there: bounded, not timed.
        const auto finding = [&]
        {
            // Lives only inside the lambda, so it covers the read and nothing else. /dev/zero
            // never ends, so reading it to the end would not return either.
            const sonaplex::test::Watchdog watchdog ("reading " + juce::String (c.label));
            return StrictXmlReader::readTextFile (file, 4096, text);
        }();

        EXPECT_STREQ (name (finding.problem), name (c.expected)) << c.label << ": " << finding.describe();

        if (c.expected == Problem::none && c.textOrWhat != nullptr)
        {
            EXPECT_EQ (text, c.textOrWhat) << c.label;
        }

        if (c.expected != Problem::none)
        {
            EXPECT_TRUE (text.isEmpty()) << c.label;

            // The zero-byte and Latin-1 cases give null here, so only their problem is checked.
            if (c.textOrWhat != nullptr)
            {
                EXPECT_EQ (finding.what, c.textOrWhat) << c.label;
            }
        }
    }
}

TEST (StrictXmlReader, ReadFileGivesTheElementOrTheFirstProblem)
{
    const sonaplex::test::ScopedTempFolder folder;
    const auto file = folder.get().getChildFile ("settings.dat");

    // The declaration, the blank line and the final line break are all part of the accepted shape.
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<config send_crash_reports=\"0\"/>\n");
    const auto good = StrictXmlReader::readFile (file, {});
    ASSERT_TRUE (good.wasOk()) << good.finding.describe();
    EXPECT_TRUE (good.element->hasTagName ("config"));
    EXPECT_EQ (good.element->getStringAttribute ("send_crash_reports"), "0");

    // The inner element closes itself and the outer one stays open, as in a file that was cut off
    // while being written. The finding must come through readFile unchanged.
    file.replaceWithText ("<config><config/>");
    const auto cut = StrictXmlReader::readFile (file, {});
    EXPECT_FALSE (cut.wasOk());
    EXPECT_EQ (cut.finding.problem, Problem::malformed);
}
} // namespace
