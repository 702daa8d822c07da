// The builder program: no arguments, no dialogue. Converts VAGA.TXT in the current directory into
// the archive files and ends with exit code 0.
#include "builder/convert.h"
#include "builder/output.h"
#include "ground/program.h"
#include "engine/indexfile.h"

int main() {
  InstallBuilderFatalHooks();
  InitEngine();
  RunBuilder();
  EndProgram(0);
}
