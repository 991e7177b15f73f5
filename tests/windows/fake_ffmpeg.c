/* Skyward's tests (MIT licence): a stand-in for ffmpeg and ffprobe, built for Linux and for Windows, so that a
 * recording can be made and checked where the real ones cannot run (a Windows child under Wine must be a Windows
 * program). As ffmpeg with "-i pipe:0" it reads the frames from its standard input and writes "frames N" to its
 * output; as the second ffmpeg it writes that line and then the raw sound it was given; as ffprobe (built with
 * -DPROBE) it reports that many video packets and one sound packet. FAKE_FFMPEG_FAIL=1 makes the first one fail
 * after 5 MB, as on a full disk. File names are the recorder's "file:PATH". */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <wchar.h>
#define CHAR wchar_t
#define T(s) L##s
#define MAIN wmain
#define OPEN _wfopen
#define COMPARE wcscmp
#define PREFIXED(a, p) (wcsncmp(a, p, wcslen(p)) == 0)
#define LENGTH wcslen
#define NUMBER(s) wcstol(s, NULL, 10)
#else
#define CHAR char
#define T(s) s
#define MAIN main
#define OPEN fopen
#define COMPARE strcmp
#define PREFIXED(a, p) (strncmp(a, p, strlen(p)) == 0)
#define LENGTH strlen
#define NUMBER(s) strtol(s, NULL, 10)
#endif

static const CHAR* Path(const CHAR* name) { return PREFIXED(name, T("file:")) ? name + 5 : name; }

static FILE* Open(const CHAR* name, const CHAR* mode) {
  FILE* file = OPEN(Path(name), mode);
  if (!file) {
    fprintf(stderr, "fake ffmpeg: cannot open a file\n");
    exit(1);
  }
  return file;
}

static long Frames(const CHAR* name) {
  FILE* file = Open(name, T("rb"));
  long frames = -1;
  if (fscanf(file, "frames %ld", &frames) != 1) frames = -1;
  fclose(file);
  return frames;
}

int MAIN(int argc, CHAR** argv) {
  static char bytes[1 << 16];
  const CHAR* output = argv[argc - 1];
#ifdef PROBE
  printf("video\n%ld\naudio\n1\n", Frames(output));
  return 0;
#else
  const CHAR* inputs[2] = {NULL, NULL};
  long width = 0, height = 0, frame_bytes_per_pixel = 4;
  int piped = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (COMPARE(argv[i], T("-i")) == 0) {
      if (COMPARE(argv[i + 1], T("pipe:0")) == 0) piped = 1;
      else if (!inputs[0]) inputs[0] = argv[i + 1];
      else inputs[1] = argv[i + 1];
    }
    if (COMPARE(argv[i], T("-video_size")) == 0) {
      width = NUMBER(argv[i + 1]);
      const CHAR* x = argv[i + 1];
      while (*x && *x != T('x')) ++x;
      height = *x ? NUMBER(x + 1) : 0;
    }
    if (COMPARE(argv[i], T("-pix_fmt")) == 0 && COMPARE(argv[i + 1], T("yuv420p")) == 0) frame_bytes_per_pixel = 0;
  }
  if (piped) {
#ifdef _WIN32
    _setmode(0, _O_BINARY);
#endif
    const long long frame_bytes = frame_bytes_per_pixel ? width * height * 4 : width * height * 3 / 2;
    long long total = 0;
    size_t got;
    const int fail = getenv("FAKE_FFMPEG_FAIL") != NULL;
    while ((got = fread(bytes, 1, sizeof bytes, stdin)) > 0) {
      total += (long long)got;
      if (fail && total > 5000000) {
        fprintf(stderr, "fake ffmpeg: No space left on device\n");
        return 1;
      }
    }
    FILE* out = Open(output, T("wb"));
    fprintf(out, "frames %lld\n", frame_bytes > 0 ? total / frame_bytes : 0);
    return fclose(out) == 0 ? 0 : 1;
  }
  if (!inputs[0] || !inputs[1]) return 2;
  FILE* out = Open(output, T("wb"));
  fprintf(out, "frames %ld\n", Frames(inputs[0]));
  FILE* sound = Open(inputs[1], T("rb"));
  size_t got;
  while ((got = fread(bytes, 1, sizeof bytes, sound)) > 0) fwrite(bytes, 1, got, out);
  fclose(sound);
  return fclose(out) == 0 ? 0 : 1;
#endif
}
