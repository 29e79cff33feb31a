#!/usr/bin/env bash
# Writes long hostile seeds for one fuzz target into a folder: inputs between
# 100 KiB and 512 KiB (the service's limit for one message) of the shapes that
# make a scan restart, backtrack or nest, so that the fuzzer mutates long
# inputs from its first round on. scripts/fuzz calls it for every target;
# they are generated here rather than kept in the repository.
#
#   fuzz/long_seeds.sh <target> <folder>
set -euo pipefail
export LC_ALL=C  # lengths and cuts below count bytes
target="$1"
out="$2"
mkdir -p "$out"
max=$((512 * 1024))

# UNIT repeated as often as it fits whole in BYTES bytes.
repeat() {
  local unit="$1" bytes="$2"
  local n=$((bytes / ${#unit}))
  [ "$n" -gt 0 ] || return 0
  local s="$unit" copies=1
  while [ "$copies" -lt "$n" ]; do
    s="$s$s"
    copies=$((copies * 2))
  done
  printf '%s' "${s:0:$((n * ${#unit}))}"
}

# Standard input as the seed NAME, which must lie between 100 KiB and max.
put() {
  local file="$out/long_$1" size
  cat >"$file"
  size=$(wc -c <"$file")
  if [ "$size" -le $((100 * 1024)) ] || [ "$size" -gt "$max" ]; then
    echo "long_seeds: $target/$1 is $size bytes, not between 100 KiB and $max" >&2
    exit 1
  fi
}

case "$target" in
text_spans_fuzz)
  # One text, then after a newline the search keyword.
  repeat . $max | put dots
  { repeat . $((max - 8)); printf a.co; } | put dots_then_domain
  { repeat a. $((max - 4)); printf com; } | put host_dots
  repeat a- $max | put hyphens
  repeat @ $max | put at_signs
  repeat @a $max | put mentions
  repeat 'http://' $max | put schemes
  repeat 'http://a' $max | put scheme_hosts
  repeat 'ab.cd/ ' $max | put words_tail
  repeat x.com $max | put domains
  { printf 'http://example.com/'; repeat a $((max - 32)); } | put long_path
  { repeat a $((max - 8)); printf .com; } | put long_host
  repeat $'\xe2\x84\xaa.\xc5\xbf' $max | put folded_letters  # Kelvin sign, ".", long s
  { printf 'a.cn '; repeat '中文' $((max - 16)); } | put cjk_with_link
  # Keywords that nearly match at every position of the text.
  { repeat aA 260000; printf '\n'; repeat a 129999; printf b; } | put keyword_ascii
  { repeat aA 260000; printf '\n'; repeat A 130000; } | put keyword_whole
  { repeat 'σΣς' 300000; printf '\n'; repeat 'Σ' 100000; printf x; } | put keyword_sigma
  { repeat '𐐀𐐨' 300000; printf '\n'; repeat '𐐨' 100000; printf '𐐀'; } | put keyword_pairs
  { repeat abaab 300000; printf '\n'; repeat ABAAB 100000; } | put keyword_periodic
  { printf 'a.com '; repeat ab 300000; printf '\n'; repeat ab 100000; } | put keyword_beside_link
  ;;
payload_fuzz)
  { printf '%s' '{"type":"richText","pieces":[{"type":"text","text":"'
    repeat 'a\u00e9\ud83d\ude00' $((max - 128))
    printf '%s' '"}],"atUserList":[]}'; } | put rich_long_text
  { printf '%s' '{"type":"richText","pieces":['
    repeat '{"type":"image","imageUrl":"/a.png","imageWidth":1,"imageHeight":2},{"type":"video","videoUrl":"v","videoCoverUrl":"c","videoDuration":3},{"type":"file","fileUrl":"f","fileName":"n","fileSize":4},{"type":"text","text":"@u1 "},' $((max - 256))
    printf '%s' '{"type":"text","text":"end"}],"atUserList":["__kImSDK_MesssageAtALL__"],"pending":true}'; } | put rich_many_pieces
  { printf '%s' '{"type":"richText","pieces":[{"type":"text","text":"hi"}],"atUserList":['
    repeat '"u1",' $((max - 128))
    printf '%s' '"u2"]}'; } | put at_user_list
  { printf '['; repeat '{"msgID":"m1","text":"t"},' $((max - 64)); printf '%s' '{"msgID":"m2","text":""}]'; } | put pinned_list
  { repeat '[' $((max / 2)); repeat ']' $((max / 2)); } | put nested_arrays
  { repeat '{"a":' $((max / 2)); printf 1; repeat '}' $((max / 5)); } | put nested_objects
  { printf '%s' '{"quote":{"messageID":"m0","senderNickname":"n","messageType":1,"text":"'
    repeat '\"' $((max - 128))
    printf '%s' '"}}'; } | put quote_long_text
  { printf '%s' '{"data":"{\"call_type\":2,\"businessID\":\"pomok_1v1_call\",\"data\":{\"cmd\":\"hangup\"},\"inviter\":\"'
    repeat x $((max - 256))
    printf '%s' '\"}","inviter":"u1","actionType":1,"groupID":""}'; } | put call_data
  { printf '%s' '{"msgID":"m","elemType":9,"groupID":"g","groupTipsElem":{"type":1,"opMember":{"userID":"a"},"memberList":['
    repeat '{"userID":"b","nickName":"小明"},' $((max - 256))
    printf '%s' '{"userID":"c"}]}}'; } | put group_tips
  { printf '%s' '{"isAudioPlayed":true,"voiceText":"'; repeat '\ud800\udfff\udc00' $((max - 64)); printf '"}'; } | put lone_surrogates
  { printf '%s' '{"type":"file","fileName":"a","fileSize":'; repeat 9 $((max - 64)); printf '}'; } | put long_number
  { printf '%s' '{"type":"file","fileName":"'; repeat $'\xff\xc3' $((max - 64)); printf '"}'; } | put invalid_utf8
  ;;
draft_codec_fuzz)
  { printf '[RICHTEXT]['
    repeat '{"type":"text","content":"x"},{"type":"image","content":"/tmp/a|b.png"},' $((max - 64))
    printf '%s' '{"type":"text","content":"y"}]'; } | put rich_pieces
  { printf '%s' '[RICHTEXT][{"type":"text","content":"'; repeat '你好\n' $((max - 64)); printf '"}]'; } | put rich_long_piece
  { printf '%s' '[DRAFTV2]{"quote":{"messageID":"m1","type":1,"text":"hi"},"pieces":['
    repeat '{"type":"text","content":"[DROPFILES]"},' $((max / 2))
    printf '%s' '{"type":"image","content":"/a"}],"files":['
    repeat '{"path":"/tmp/b","name":"b","size":5,"type":"file"},' $((max / 2 - 256))
    printf '%s' '{"path":"/c","name":"c","size":1,"type":"file"}]}'; } | put stored_v2
  { printf 'typed\n[DROPFILES]\n'; repeat $'/home/u/a|b.txt|a|b.txt|12|file\n' $((max - 32)); } | put drop_files
  { repeat '[QUOTEDRAFT]' $((max / 2)); repeat '[/QUOTEDRAFT]' $((max / 2 - 16)); } | put quote_markers
  { printf '%s' '[QUOTEDRAFT]{"messageID":"m1","text":"'
    repeat '[\/QUOTEDRAFT]' $((max - 128))
    printf '%s' '"}[/QUOTEDRAFT][RICHTEXT][{"type":"text","content":"x"}]'; } | put quote_long
  repeat '[文件]' $max | put file_markers
  repeat '|' $max | put bars
  repeat '[RICHTEXT][DRAFTV2][DROPFILES]' $max | put prefixes
  repeat $'\r\n\xe2\x80\xa8' $max | put line_ends
  ;;
*)
  echo "long_seeds: no seeds for $target" >&2
  ;;
esac
