// Bimoen, a companion who joins at the river market. Her dialogue file and her
// interjections into the merchant's and the guard's conversations.

BEGIN ~_BIMOEN~

IF ~NumTimesTalkedTo(0)~ THEN BEGIN bim_hello
  SAY @0
  ++ @1 + bim_who
  + ~Global("sam_road","GLOBAL",1)~ + @2 DO ~SetGlobal("bim_road","GLOBAL",1)~ + bim_road
  ++ @3 DO ~DisplayStringHead(Myself,@4)~ EXIT
END

IF ~~ bim_who
  SAY @5 = @6
  ++ @7 DO ~JoinParty()~ EXIT
  ++ @3 EXIT
END

IF ~~ THEN BEGIN bim_road
  SAY @8
  IF ~~ THEN REPLY @9 SOLVED_JOURNAL @10 GOTO bim_who
  + ~!Global("bim_road","GLOBAL",2)~ + @11 UNSOLVED_JOURNAL @12 EXIT
END

IF ~Global("bim_returned","LOCALS",1)~ bim_back
  SAY @13
  ++ @7 DO ~SetGlobal("bim_returned","LOCALS",2) JoinParty()~ EXIT
END

// She has a word for the merchant and the guard.
I_C_T SAMMERCH 1 bim_merchant_road
  == _BIMOEN IF ~InParty("_Bimoen") !StateCheck("_Bimoen",STATE_SLEEPING)~ @14
  == SAMMERCH @15
END

INTERJECT_COPY_TRANS SAMGUARD 1 bim_guard_road
  == _BIMOEN IF ~InParty("_Bimoen")~ THEN @16 DO ~DisplayStringHead("_Bimoen",@17)~
END

EXTEND_BOTTOM SAMMERCH 0
  + ~InParty("_Bimoen")~ + @18 EXTERN ~_BIMOEN~ bim_back
END
