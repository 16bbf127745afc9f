// The road warden: a dialogue of his own, a new answer for the guard and a chain of lines
// between the guard and the companion.
BEGIN RWWARDEN

IF ~NumTimesTalkedTo(0)~ THEN BEGIN greet
  SAY @1
  IF ~~ THEN REPLY @2 GOTO road
  IF ~~ THEN REPLY @3 EXIT
END

IF ~~ THEN BEGIN road
  SAY @4 = @5
  IF ~~ THEN REPLY @6 DO ~SetGlobal("rw_road","GLOBAL",1)~ EXIT
END

IF ~NumTimesTalkedToGT(0)~ THEN BEGIN again
  SAY @7
  IF ~~ THEN EXIT
END

// When the party has met the warden, the guard has more to say about the road.
EXTEND_BOTTOM SAMGUARD 1
  IF ~Global("rw_road","GLOBAL",1)~ THEN REPLY @8 GOTO rw_chain
END

CHAIN SAMGUARD rw_chain
  @9
  == SAMFRND @10
  == SAMGUARD @11
EXIT
