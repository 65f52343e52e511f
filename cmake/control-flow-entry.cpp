// Where the C library's start files leave control-flow protection out.
//
// Debian 12's start files (Scrt1.o, crti.o, crtn.o) were built without
// -fcf-protection: their _start, _init and _fini begin without ENDBR64, and
// their objects carry no IBT/SHSTK property, so the linker takes the
// property off the whole program, however its own code was compiled. These
// three stand in front of them: each begins with ENDBR64, as the target of
// the indirect branch that reaches it (the loader's jump to the entry, its
// calls of DT_INIT and DT_FINI), and goes on to the C library's own by a
// direct jump, which needs no landing pad and leaves the stack (and the
// shadow stack) as the caller made it. The program names them as its entry
// point, DT_INIT and DT_FINI, and declares the property that the rest of
// its code, compiled with -fcf-protection, carries already (see
// ControlFlowEntry.cmake).
asm(R"(
	.text
	.globl	orvanto_start
	.hidden	orvanto_start
	.type	orvanto_start, @function
orvanto_start:
	endbr64
	jmp	_start
	.size	orvanto_start, .-orvanto_start

	.globl	orvanto_init
	.hidden	orvanto_init
	.type	orvanto_init, @function
orvanto_init:
	endbr64
	jmp	_init
	.size	orvanto_init, .-orvanto_init

	.globl	orvanto_fini
	.hidden	orvanto_fini
	.type	orvanto_fini, @function
orvanto_fini:
	endbr64
	jmp	_fini
	.size	orvanto_fini, .-orvanto_fini
)");
