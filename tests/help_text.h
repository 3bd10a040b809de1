// The help text that tabsnap prints, for the tests that compare it whole.
#pragma once

namespace testing_support {

// The help text, all 22 lines, as tabsnap prints it.
inline const char* const kHelp =
    "\n"
    "Creates, and captures external program output in, dBase III .DBF files\n"
    " \n"
    "-T : trim blank lines \t-B[n] : detab to n spaces\t-D[D]<del> : delims\n"
    "-E : empty DBF file \t-K<n> : skip n lines \t\t-V : verbose\n"
    "-S : safer (and slower)\t-3 : make dBase 3, not Plus\t-G<str> : ignore str\n"
    "-I<file> : take input from file instead of from stdin\t-U : no backup\n"
    "-F<file> : make DBF file from script file\t\t-N : empty num field<>0\n"
    " \n"
    "dir | tabsnap -v-t name,c,8 ext,c,3 size,n,8 date,d time,c,6 dir\n"
    "  (creates dBase file DIR.DBF from output of DOS directory)\n"
    "tabsnap -s -itabsnap.txt doc  (DOC.DBF, char field DOC, 78 wide, safe,\n"
    "  input from tabsnap.txt)\n"
    "tabsnap -finvoice.def  (makes DBF from commands in script invoice.def)\n"
    "run tabsnap -v-s -b4 test < tabsnap.c  (makes TEST.DBF from\n"
    "  tabsnap.c, verbose & safe, 4 spaces per detab)\n"
    " \n"
    "Some script commands: #file <dbffile>, #close <dbffile>, #input <filename>,\n"
    "  #echo <msg>, #inline [until #end], #wait, #help, #safe, #verbose, #empty,\n"
    "  #run <dos cmd>, #delim <input delims>, #quit, #pipe <cmd>, #skip <lines>\n"
    "To specify fields: <name>,<type>,<size>,[decimals]\n"
    " \n";

}  // namespace testing_support
