#pragma once

namespace corpusmaker
{
/** The texts the builder shows the user. */
struct BuildMessages
{
    /** A text that follows a count, as it reads after one and after any other number. */
    struct Counted
    {
        const char* one;
        const char* many;

        /** The text after count. */
        constexpr const char* after (int count) const noexcept { return count == 1 ? one : many; }
    };

    static constexpr const char* noRateChosen = "Please choose a sample rate option";
    static constexpr const char* noNameGiven = "Please select a name for your library";
    static constexpr const char* folderTooLarge = "Your folder is greater than 1GB";
    static constexpr const char* cannotCreateDatabases = "Cannot create databases";
    static constexpr const char* thumbnailSizeWrong = "Thumbnail size needs to be 56x56 pixels";
    static constexpr const char* done = "Done!\nIn Sonaplex Pro, click a voice's name box to open the library list (or press SEARCH in the list): your new library is listed there, and a click on its tile loads it.";
    static constexpr const char* noSamples = "\nThere are no samples in your chosen directory, this Library is not going to work";
    static constexpr const char* noneUsable = "\nNone of your samples are usable, this Library is not going to work";
    static constexpr Counted lessThanASecond{" of your samples is less than a second and was left out", " of your samples are less than a second and were left out"};
    static constexpr Counted unreadable{" of your samples is unreadable and was left out", " of your samples are unreadable and were left out"};
    static constexpr Counted unreadableForOtherReasons{" more cannot be read for another reason.", " more cannot be read for other reasons."};
    static constexpr Counted exactlyOneSecond{" of your samples is exactly one second long: a sample needs more than one second to give a frame to play", " of your samples are exactly one second long: a sample needs more than one second to give a frame to play"};
    static constexpr Counted oneSecondKept{"It is in the library, but will never sound.\n", "They are in the library, but will never sound.\n"};
    static constexpr Counted nameNotUtf8File{" of your samples has a name that is not UTF-8 text and was left out", " of your samples have names that are not UTF-8 text and were left out"};
    static constexpr Counted badNameAdvice{"Rename it to use it: ", "Rename them to use them: "};
    static constexpr Counted skipped{" of the items in your folder was skipped: only .wav, .aif and .ogg files directly inside it are read.\n", " of the items in your folder were skipped: only .wav, .aif and .ogg files directly inside it are read.\n"};
    static constexpr const char* unexpectedBehaviour = "You might experience unexpected behaviour from this library.\n";
    static constexpr Counted outOfMemory{" of your samples is too large for the memory available and was left out", " of your samples are too large for the memory available and were left out"};
    static constexpr const char* noFrames = "\nNone of your samples gives a frame to play (a sample needs more than one second of sound), this Library is not going to work";
    static constexpr const char* diskFullWhileWriting = "disk full while writing ";
    static constexpr const char* notEnoughMemoryFor = "not enough memory for ";
    static constexpr const char* nameIsDots = "A library cannot be named \".\" or \"..\"";
    static constexpr const char* nameHasSeparator = "A library name cannot contain \"/\" or \"\\\"";
    static constexpr const char* nameTooLong = "A library name can be at most 200 bytes long: Sonaplex Pro would not list a longer one";
    static constexpr const char* nameStartsWithDot = "A library name cannot start with \".\": Sonaplex Pro would not list it. Please choose another name";
    static constexpr const char* nameHasControlCharacter = "A library name cannot contain control characters such as a tab or a line break: Sonaplex Pro would not list it. Please choose another name";
    static constexpr const char* nameStartsWithTilde = "A library name cannot start with \"~\": please choose another name";
    static constexpr const char* nameIsBuildersOwn = " is a name Corpusmaker keeps for its own folders: please choose another name";
    static constexpr const char* nameNotUtf8 = "A library name must be UTF-8 text, and this one is not: ";
    static constexpr const char* showFolderWhileBuilding = "A library is being built, and its build goes on.\nShow the folder \"";
    static constexpr const char* showFolderForNextLibrary = "\" for your next library?";
    static constexpr const char* showFolderAfterBuild = "Show the folder \"";
    static constexpr const char* closeWhileBuilding = "A library is being built.\nStop the build and close Corpusmaker? Your libraries stay as they were.";
    static constexpr const char* otherDoesNotAnswer = "Another Corpusmaker is running but does not answer: it may be stopped or busy. This window works on its own.";
    static constexpr const char* otherCannotBeReached = "Another Corpusmaker is running but cannot be reached. This window works on its own.";
    static constexpr const char* stopAndClose = "STOP";
    static constexpr const char* keepBuilding = "CONTINUE";
    static constexpr const char* creatingLibrary = "CREATING LIBRARY...";
    static constexpr const char* libraryNameLabel = "LIBRARY NAME";
};
} // namespace corpusmaker
