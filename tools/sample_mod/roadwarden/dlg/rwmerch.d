// The merchant has heard of the warden: a new state and a new reply to his greeting.
APPEND SAMMERCH
  IF ~~ THEN BEGIN rw_news
    SAY @20
    IF ~~ THEN REPLY @21 EXTERN SAMGUARD 1
    IF ~~ THEN REPLY @22 EXIT
  END
END

EXTEND_BOTTOM SAMMERCH 0
  IF ~Global("rw_road","GLOBAL",1)~ THEN REPLY @23 GOTO rw_news
END
