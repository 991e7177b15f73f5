// The program's whole timeline: the start screen with its two questions, the order of the show with the music
// start and stop points, and the end screen.
#include "sequencer/demo.h"

#include "data/catalogue.h"
#include "display/console.h"
#include "display/palette.h"
#include "display/vga.h"
#include "effects/effects.h"
#include "music/music.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"
#include "platform/show_step.h"

char MusicAnswer = 0;
char SpeedAnswer = 0;
uint16_t MixRate = 0;
uint16_t MusicStatus = 0;
std::string MusicFileName;
std::string ScrollText;

// The group's mailbox on the end screen: a number from a range kept free for fiction, so nobody is called.
const char* const kBbsTelephoneNumber = "01632-960193";

namespace {

constexpr int kYellow = 14;
constexpr const char* kOutOfMemoryMessage = "Hey guy! Not enuff free memory 2 run diz Demo...";

struct SpeedChoice {
  char key;
  const char* menu_line;
  uint16_t mix_rate_hz;
};
constexpr SpeedChoice kSpeedChoices[] = {
    {'1', "1. 386sx 16-25 MHz", 5000},          {'2', "2. 386dx 20-25 MHz", 6000},
    {'3', "3. 386dx 33-40 MHz or 486sx", 8000}, {'4', "4. 486dx 25-33 MHz", 10000},
    {'5', "5. 486dx2 50 MHz", 12000},           {'6', "6. 486dx 50 MHz or above", 16000},
};

bool MusicWanted() { return MusicAnswer == 'y' || MusicAnswer == 'Y'; }

// Reads key codes until one of the accepted characters comes; the others are dropped without echo. A key
// without a character code gives 0 and then its scan code, and each is tested like a character.
char ReadAcceptedKey(const char* accepted) {
  for (;;) {
    const uint8_t code = ReadKeyCode();
    for (const char* a = accepted; *a; ++a)
      if (code == static_cast<uint8_t>(*a)) return *a;
  }
}

void WritePrompt() {
  ConsoleWrite("====>   <====");
  ConsoleGoTo(7, ConsoleCursorRow());  // the middle of the three blanks
}

void StartScreen() {
  for (int i = 0; i < 4; ++i) ConsoleEndLine();
  ConsoleWrite("If u have a slowa machine (e.g. 386sx or 386dx 20MHZ) u MUST remove all not     needed TSRs, like ");
  ConsoleWriteLine("EMM386 or QEMM, 4 maximum per4mance while playing de sound... ");
  ConsoleWrite("U only need about 416kb of free memory 2 run diz demostration. So if u remove de");
  ConsoleWriteLine("memory managers u won't have any more problems...");
  ConsoleEndLine();
  ConsoleEndLine();
  ConsoleWriteLine("Do u wanna hear de c00l SOUND-BLASTER muzak [Y/N]? ");
  ConsoleEndLine();
  WritePrompt();

  MusicAnswer = ReadAcceptedKey("yYnN");
  ConsoleWrite(std::string(1, MusicAnswer));
  ConsoleEndLine();
  ConsoleEndLine();
  ConsoleEndLine();
  if (!MusicWanted()) return;

  ConsoleWriteLine("Pse choose ya machine speed:");
  ConsoleEndLine();
  for (const SpeedChoice& choice : kSpeedChoices) ConsoleWriteLine(choice.menu_line);
  ConsoleEndLine();
  WritePrompt();
  SpeedAnswer = ReadAcceptedKey("123456");
  ConsoleWrite(std::string(1, SpeedAnswer));
  for (const SpeedChoice& choice : kSpeedChoices)
    if (choice.key == SpeedAnswer) MixRate = choice.mix_rate_hz;
}

// Assigns the first piece and appends the others, keeping at most 255 characters as a Pascal string did.
std::string BuildScrollText(std::initializer_list<const char*> pieces) {
  std::string text;
  for (const char* piece : pieces) text += piece;
  if (text.size() > 255) text.resize(255);
  return text;
}

}  // namespace

const std::string kScrollText1 = BuildScrollText({
    "       nice elastros eh? hello anybody out there... we\"re finally proud 2 introduce ",
    "our first demo coded in \"93... first i wanna send many tnx 2 all people ",
    "who helped us 2 finish it in time. but now lemme show ya some shade bobs...           ",
});
const std::string kScrollText2 = BuildScrollText({
    "       ...here we are agn... diz shade bobs r based on a spontaneous ",
    "idea of de gfx coder wedge. sure u\"ve already noticed that we r a ",
    "german group. there r not many demo groups in germany so we just ",
    "decided 2 code diz little demo...           ",
});
const std::string kScrollText3 = BuildScrollText({
    "       diz is jolt agn... lemme finally send some gtx 2 de otha ",
    "membas of k.t.v. ...wedge...doctor q...zonk and flint... tnx 4 de snd trax ",
    "2 hum hum... animalish gtx 2 owlware n all de othas i 4got. but now enjoy ",
    "de xtc part...           ",
});

namespace {

// Runs one part of the show, then blackens what it left and empties the keyboard buffer.
template <typename Effect>
void RunPart(const char* step, Effect effect) {
  ShowStep = step;
  effect();
  ShowStep = "FadeOut";
  FadeOut();
  FlushKeyboard();
}

void EndScreen() {
  ConsoleWrite("Hope U n-joyed de Demo... ");
  ConsoleWrite("Diz is de bug-fixed version of SKYWARDS from 03-06-93.");
  ConsoleWrite("If U want some newer information, call de ");
  ConsoleWriteLine(std::string("K.T.V. BBS: ") + kBbsTelephoneNumber + " (19-15h)...");
  ConsoleWrite("Our next Demo will be released s00n, ");
  ConsoleWriteLine("watch out 4 it!");
  ConsoleEndLine();
}

}  // namespace

void AbortOutOfMemory() {
  SetTextMode();
  ConsoleWriteLine(kOutOfMemoryMessage);
  MusicStop();
  EndProgram(0);
}

void StartModule(const std::string& file_name) {
  MusicFileName = file_name;
  MusicSetVolumes(255, 255, 255, 255);
  MusicPlay(MusicStatus, kSoundBlasterDevice, MixRate, 0, 4, MusicFileName);
  if (MusicStatus == kMusicOutOfMemory) AbortOutOfMemory();
}

const std::vector<std::string> kShowParts = {
    "StartScreen", "ShowIntroPicture", "DotCurve",      "ElasticCurve", "FontScroller1", "ShadeBobs1",
    "ShadeBobs2",  "ShadeBobs3",       "ShadeBobs4",    "ShadeBobs5",   "FontScroller2", "PlasmaCloud",
    "SineWobble",  "FontScroller3",    "EndAnimation",  "EndScreen"};

void RunDemo() {
  MusicAnswer = SpeedAnswer = 0;
  MixRate = MusicStatus = 0;
  MusicInit();
  ConsoleSetColour(kYellow);
  ShowStep = "StartScreen";
  StartScreen();

  ShowStep = "FadeOut";
  FadeOut();
  RunPart("ShowIntroPicture", ShowIntroPicture);
  if (MusicWanted()) StartModule(catalogue::kFirstModuleFile);
  RunPart("DotCurve", DotCurve);
  RunPart("ElasticCurve", ElasticCurve);
  ScrollText = kScrollText1;
  RunPart("FontScroller1", FontScroller);
  static const char* const kBobSteps[] = {"ShadeBobs1", "ShadeBobs2", "ShadeBobs3", "ShadeBobs4", "ShadeBobs5"};
  for (int variant = 1; variant <= 5; ++variant) RunPart(kBobSteps[variant - 1], [variant] { ShadeBobs(variant); });
  ScrollText = kScrollText2;
  RunPart("FontScroller2", FontScroller);
  RunPart("PlasmaCloud", PlasmaCloud);
  RunPart("SineWobble", SineWobble);
  ScrollText = kScrollText3;
  RunPart("FontScroller3", FontScroller);
  MusicStop();
  if (MusicWanted()) StartModule(catalogue::kSecondModuleFile);
  RunPart("EndAnimation", EndAnimation);
  MusicStop();

  ShowStep = "EndScreen";
  SetTextMode();
  ConsoleSetColour(kYellow);
  EndScreen();
}
