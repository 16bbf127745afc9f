// A dialogue with the common constructs.
BEGIN ~SAMGUARD~
IF WEIGHT #2 ~Global("Met","LOCALS",0)~ THEN BEGIN 0 // from: 1.0
  SAY #12 /* ~Halt!~ [GUARD01] */
  IF ~~ THEN REPLY @1 DO ~SetGlobal("Met","LOCALS",1)~ GOTO 1
  IF ~True()~ THEN REPLY ~Bye.~ [BYE] ~Fare well.~ JOURNAL !7 ~Met a guard~ EXIT
  IF ~~ THEN EXTERN ~SAMFRND~ 3
END
APPEND SAMGUARD IF ~~ THEN BEGIN extra SAY "quoted" COPY_TRANS SAMGUARD 0 END END
CHAIN IF ~~ THEN SAMGUARD c1 ~One~ == SAMFRND ~Two~ EXIT
I_C_T SAMGUARD 0 x1 == SAMFRND @2 END
A_T_T SAMGUARD 1 ~False()~ 0 R_S_T SAMGUARD ~True()~ 2 FLAGS 0x20 /* nested /* comment */ */
