// Fixes and changes to the sample game's dialogues, the way a tweak pack writes them.

// Everyone who opens the store is remembered, unless the action already does it.
ADD_TRANS_ACTION SAMMERCH BEGIN 0 2 END BEGIN 0 END
  ~SetGlobal("bim_saw_store","GLOBAL",1)~
  UNLESS ~bim_saw_store~

// The guard lets a known friend of the merchant pass.
ALTER_TRANS SAMGUARD BEGIN 1 END BEGIN 0 END BEGIN
  TRIGGER ~!Global("sam_alarm","GLOBAL",1)~
  ACTION ~SetGlobal("bim_asked","GLOBAL",1)~
  EPILOGUE ~GOTO 2~
END

REPLACE_TRANS_TRIGGER SAMGUARD BEGIN 1 END BEGIN 1 END ~"sam_road"~ ~"sam_road_open"~
REPLACE_TRANS_ACTION SAMFRND BEGIN 0 END BEGIN END ~MoveToPoint(\[[0-9.]*\])~ ~MoveToPoint([200.300])~

// The friend only joins a party that is not full.
ADD_TRANS_TRIGGER SAMFRND 0 ~NumInPartyLT(6)~ DO 0

// Three ways of writing one dialogue's name edit one dialogue.
REPLACE_SAY ~samguard~ 2 @200
APPEND ~SAMGUARD~
  IF ~Global("bim_asked","GLOBAL",1)~ THEN BEGIN bim_asked
    SAY @201
    IF ~~ THEN EXIT
  END
END
SET_WEIGHT ~Samguard~ 0 #0

// Every dialogue of the market that opens the store opens the new one.
REPLACE_ACTION_TEXT_REGEXP ~SAM.*~ ~"SAMSTORE"~ ~"BIMSTORE"~
