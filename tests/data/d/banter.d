// Banters between Bimoen and the companion of the sample game, and a chain with the
// merchant that ends in the player's choice.

BEGIN ~_BBIMOEN~

CHAIN IF ~InParty("SamFrnd") See("SamFrnd") !StateCheck("SamFrnd",STATE_SLEEPING)
Global("bim_banter","GLOBAL",0)~ THEN _BBIMOEN bim_banter_1
  @100 DO ~SetGlobal("bim_banter","GLOBAL",1)~
  == SAMFRND @101
  == _BBIMOEN @102
  BRANCH ~Global("sam_road","GLOBAL",1)~ BEGIN
    == SAMFRND @103
    == _BBIMOEN @104
  END
  == SAMFRND IF ~Gender(Player1,FEMALE)~ @105
  == SAMFRND IF ~Gender(Player1,MALE)~ @106
  == _BBIMOEN @107
  == _BBIMOEN @107
  == _BBIMOEN @108
EXIT

CHAIN IF ~Global("bim_shop","GLOBAL",1)~ THEN SAMMERCH bim_shop
  @109
  == _BIMOEN @110
  = @111
  == SAMMERCH @112
END
  ++ @113 DO ~SetGlobal("bim_shop","GLOBAL",2)~ EXIT
  + ~PartyGoldGT(99)~ + @114 DO ~SetGlobal("bim_shop","GLOBAL",2) TakePartyGold(100)~ EXTERN SAMMERCH 0
  COPY_TRANS SAMMERCH 2
