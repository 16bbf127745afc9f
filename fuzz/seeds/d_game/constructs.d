BEGIN ~NEWDLG~
IF ~True()~ THEN BEGIN start
  SAY ~Hello there.~ = ~Second line.~
  IF ~~ THEN REPLY ~Bye.~ EXIT
  IF ~~ THEN REPLY ~More.~ GOTO more
END
IF ~~ THEN BEGIN more
  SAY #3
  IF ~~ THEN EXTERN SAMGUARD 1
END
APPEND SAMMERCH
  IF ~~ THEN BEGIN m1 SAY ~Appended~ IF ~~ THEN EXIT END
END
EXTEND_TOP SAMMERCH 0 #1
  IF ~~ THEN REPLY ~Top ext~ GOTO m1
END
CHAIN IF ~Global("x","GLOBAL",0)~ THEN SAMGUARD chain1
  ~Guard speaks~
  == SAMMERCH ~Merchant replies~
  == SAMGUARD ~Guard again~ DO ~SetGlobal("x","GLOBAL",1)~
EXIT
INTERJECT_COPY_TRANS SAMMERCH 1 ictvar
  == SAMFRND ~Friend interjects~
END
