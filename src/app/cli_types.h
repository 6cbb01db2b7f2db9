// The command-line parser's types, declared only: the headers of the command
// lines name them, and the files that build a command line include the
// parser itself (it is costly to compile, so no other file includes it).
#pragma once

namespace CLI {
class App;
class Option;
class ParseError;
class Validator;
}  // namespace CLI
